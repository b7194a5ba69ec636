Curves.MakeCircle
Curves.MakeEllipse
Curves.MakeLine
Rectangles.Make
Splines.MakeOpen
Splines.MakeClosed
Rectangles.SetShade 2
