// Pictures of HTML pages: the IMG tag shows a placeholder, a small stock
// picture with the ALT text, that the loaded picture replaces; with loading
// off a middle click on the placeholder (LoadIMG) or LoadAllIcons loads it.
// IMG OBJECT embeds a public object of a library of the page's server. The
// MAP and AREA tags define client-side image maps: rectangles of a picture,
// each with a link, chosen with the middle key.
#pragma once

#include "hypertext/HTMLDocs.hpp"
#include "hypertext/HTTPDocs0.hpp"
#include "pictures/Pictavo.hpp"

namespace HTMLImages {

constexpr int mapNameLen = 64;

// A placeholder and, once its picture arrived, the picture of a page.
struct IconDesc : Pictavo::FrameDesc {
  HTTPDocs0::Entry entry = nullptr;  // the load request; shared by copies
};
using Icon = IconDesc*;

struct AreaDesc;
using Area = AreaDesc*;
// The default area of a map; coordinates from the picture's top left corner.
struct AreaDesc : gc {
  virtual ~AreaDesc() = default;
  LONGINT key = 0;  // the link, 0 until HREF is read
  INTEGER x = 0, y = 0;
  Area next = nullptr;
};
// A rectangle from (x, y) to (x2, y2), both corners included.
struct RectAreaDesc : AreaDesc {
  INTEGER x2 = 0, y2 = 0;
};
using RectArea = RectAreaDesc*;

struct MapDesc;
using Map = MapDesc*;
struct MapDesc : Gadgets::ObjDesc {
  char name[mapNameLen] = {};
  Area areas = nullptr;  // the one defined last first
  Map next = nullptr;
};

extern Map maps;  // every map defined so far, newest first

// Extension tags.
void NewIMG();
void NewMAP();
void NewAREA();
void Dummy(HTMLDocs::Page page);
void InitMaps(HTMLDocs::Page page);
void IMG(HTMLDocs::Scanner& S, BOOLEAN on);
void MAP(HTMLDocs::Scanner& S, BOOLEAN on);
void AREA(HTMLDocs::Scanner& S, BOOLEAN on);

// Placeholders.
void NewIcon();
void IconHandler(Objects::Object obj, Objects::ObjMsg& M);
void CopyIcon(Objects::CopyMsg& M, Icon from, Icon to);
void StoreEntry(Icon F, Files::Rider& R, HTTPDocs0::Entry e);
// Reads an entry stored by StoreEntry, within end.
void LoadEntry(Icon F, Files::Rider& R, HTTPDocs0::Entry& e, LONGINT end);
Objects::Object FetchObj(HTMLDocs::Page page, HTMLDocs::Scanner& S);
void LocalName(const char* path, char* name, int cap);
void LoadIMG();
void LoadAllIcons();
void ImgHandle(Objects::Object obj, Objects::ObjMsg& M);

// Maps.
void NewMap();
void InitMap(Map m);
void HandleMap(Objects::Object obj, Objects::ObjMsg& M);
Map FindMap(const char* name);
// The first rectangle of m that holds the point (px, py), counted from the
// picture's top left corner; nullptr when none does.
Area FindArea(Map m, INTEGER px, INTEGER py);
BOOLEAN EditArea(Map m, Pictavo::Frame F, Display3::Mask R, Tavlin::InputMsg& M, INTEGER x, INTEGER y);

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace HTMLImages
