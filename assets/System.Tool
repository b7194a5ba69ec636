System.Tool

A middle click runs a command. "^" takes
the parameters from the most recent selection,
"*" names the marked viewer, "~" ends a list.

Viewers
System.Open ^  System.OpenLog
System.Clear *  System.Recall
System.Close  System.Copy  System.Grow
System.CloseTrack

Files
System.Directory ^
System.Directory *.Text\d
System.CopyFiles ^  System.RenameFiles ^
System.DeleteFiles ^
System.CopyFiles Old.Text => New.Text ~
System.RenameFiles Old.Text => New.Text ~
System.DeleteFiles Old.Text ~

Modules, libraries and tasks
System.ShowModules  System.Free ^
System.ShowCommands ^  System.State ^
System.ShowLibraries  System.FreeLibraries ^
System.ShowTasks  System.OpenKernelLog

Typing
System.SetFont Tavlin10.Scn.Fnt
System.SetFont Tavlin10b.Scn.Fnt
System.SetFont Tavlin10i.Scn.Fnt
System.SetFont ^
System.SetColor 15  System.SetColor 1
System.SetColor 3  System.SetColor ^
System.SetOffset 0  System.SetOffset 3
System.SetOffset -3  System.SetOffset ^

System
System.Time  System.Watch  System.Collect

Editing
Edit.Open ^  Edit.Show ^  Edit.Store ^
Edit.Search  Edit.Locate  Edit.Recall
Edit.AddPrefix "//"  Edit.RemovePrefix "//"
Edit.ChangeFont Tavlin10b.Scn.Fnt  Edit.CopyFont
Edit.ChangeColor 3  Edit.InitPattern
Edit.Print Print.ps *  Edit.Print Print.ps % ^

Second editor
ET.Open ^  ET.OpenAscii ^  ET.Show ^
ET.New  ET.OpenLog  ET.Para  ET.Do ^
ET.Store *  ET.StoreAscii *  ET.StoreChar *
ET.Search  ET.Replace  ET.ReplaceAll
ET.SearchDiff  ET.Locate  ET.Error
ET.Right  ET.Left  ET.Move  ET.Recall
ET.Font Tavlin10b  ET.Color 3  ET.Color 15
ET.Call System.Open "*"  ET.ListNames ^
ET.ReplaceSystemEditor  ET.NameLog on
ET.Filter on  ET.Popup off  Menu.Reset

Calculators
Desktops.OpenDoc Calculator.Panel  HPCalc.Open
Calculator.Calculate 2 + 3 * 4 ~
Calculator.Calculate sqrt ( 16 + 9 ) / 3 ~
Calculator.Fraction 8  Calculator.Exponent 0

Documents
Desktops.OpenDoc ^  Desktops.OpenDoc (TextDocs.NewDoc)
Desktops.Open Work.Desk  Desktops.PrintDoc Default *
PictavoDocs.Open 320 200 ~
Desktops.OpenDoc PictavoTools.Panel
Desktops.OpenDoc FontEditor.Panel
TextDocs.PrintSetup  TextDocs.PrintSetup \hoff \poff
TextPopups.Install  TextPopups.Remove
TextDocs.SearchDiff  TextDocs.SearchDiff \w
TextDocs.Recall  TextDocs.Controls *
