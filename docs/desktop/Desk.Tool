Desktops.OpenDoc Calculator.Panel
Desktops.OpenDoc Notes.Text
Desktops.OpenDoc (PanelDocs.NewDoc)
Desktops.Open Demo.Desk
