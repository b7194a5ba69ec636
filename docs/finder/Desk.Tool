Desktops.OpenDoc Calculator.Panel
Desktops.OpenDoc Notes.Text
Desktops.OpenDoc (PanelDocs.NewDoc)
Gadgets.Insert Directories.NewDirList Directories.New
