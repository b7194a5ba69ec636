test_module(TinyConv)
