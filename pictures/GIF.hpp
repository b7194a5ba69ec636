// GIF: files of both versions, global and local colour tables, LZW data of
// code sizes up to 12 bits, sequential and interlaced rows; the last image of
// a file becomes the picture.
#pragma once

#include "gadgets/Pictures.hpp"
#include "kernel/Files.hpp"

namespace GIF {

struct RGBType {
  CHAR red, green, blue;
};

struct ColorTable {
  INTEGER map[256];     // file colour index to picture colour index
  INTEGER inverse[256];
  RGBType rgb[256];
};

struct LogicalScrDesc {
  INTEGER width, height, colors;
  BOOLEAN global;  // a global colour table follows
};

struct ImageDesc {
  INTEGER left, top, width, height;
  BOOLEAN sequential;  // FALSE: interlaced rows
  BOOLEAN local;       // a local colour table follows
  INTEGER colors;
  ColorTable localTable;
  ColorTable* table;  // the table in force for the image
};

struct ExtBlock {
  INTEGER transparent;
  BOOLEAN transparency;
};

struct Gif {
  LogicalScrDesc screen;
  ColorTable global;
  ImageDesc image;
  ExtBlock ext;
};

struct CodePages {
  INTEGER suffix, prefix;  // prefix -1: a single value
};

constexpr int codeBookSize = 4096;

extern Gif GifImage;
extern CodePages CB[codeBookSize];

BOOLEAN CheckFile(Files::File f);
void GetLogicalScrDesc(Files::Rider& R, LogicalScrDesc& d);
void GetImageDesc(Files::Rider& R, ImageDesc& d);
void GetCMap(Files::Rider& R, ColorTable& t, INTEGER colors);
void GetExtBlock(Files::Rider& R, ExtBlock& e);
void ComputeColors(ColorTable& t, BOOLEAN remap);
void InitCodeBook(INTEGER codeSize);
void GetData(Files::Rider& R, ImageDesc& d, Pictures::Picture P);
void Load(Files::Rider& R, INTEGER background, BOOLEAN remap, Pictures::Picture P);

void Handle(Objects::Object obj, Objects::ObjMsg& M);
void InitPicture();
void NewPicture();

void Body();
PROC Commands(const char* name);
BOOLEAN IsGenerator(const char* name);

}  // namespace GIF
