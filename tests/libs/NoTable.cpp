// A library that exports no command table.
extern "C" int NoTable_value() { return 1; }
