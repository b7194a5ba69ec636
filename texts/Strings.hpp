// Operations on zero-terminated character arrays: length and appending,
// character classes and case mapping for the system's character set, prefix
// tests, searching, file-name suffixes, and conversions between strings and
// integers, reals, booleans, sets, packed dates and packed times; the maps
// between the system's character set and ISO 8859-1.
//
// A result array is passed with its capacity (the template forms take it from
// the array); results that do not fit are cut and stay terminated.
#pragma once

#include "kernel/Lang.hpp"

namespace Strings {

extern char dateform[32];
extern char timeform[32];
extern char sDayName[7][4];
extern char lDayName[7][12];
extern char sMonthName[12][4];
extern char lMonthName[12][12];
extern BOOLEAN isAlpha[256];
extern CHAR TavlinToISO[256];
extern CHAR ISOToTavlin[256];
extern char CRLF[3];

// The number of characters before the first 0X, at most cap.
LONGINT Length(const char* s, LONGINT cap);
void Append(char* s, int cap, const char* t);
void AppendCh(char* s, int cap, CHAR ch);
BOOLEAN Prefix(const char* p, const char* s);
BOOLEAN CAPPrefix(const char* p, const char* s);
BOOLEAN CAPCompare(const char* s, const char* t);
void Lower(const char* s, char* d, int cap);
void Upper(const char* s, char* d, int cap);
void Search(const char* pat, const char* s, LONGINT& pos);
void CAPSearch(const char* pat, const char* s, LONGINT& pos);
void GetSuffix(const char* name, char* suf, int cap);
void ChangeSuffix(char* name, int cap, const char* suf);
void GetPar(const char* s, char* par, int cap);

BOOLEAN IsDigit(CHAR ch);
BOOLEAN IsHexDigit(CHAR ch);
BOOLEAN IsAlpha(CHAR ch);
CHAR UpperCh(CHAR ch);
CHAR LowerCh(CHAR ch);

void StrToInt(const char* s, LONGINT& i);
void StrToIntPos(const char* s, LONGINT& i, INTEGER& pos);
void IntToStr(LONGINT i, char* s, int cap);
void StrToReal(const char* s, LONGREAL& x);
void RealToStr(LONGREAL x, char* s, int cap);
void RealToFixStr(LONGREAL x, char* s, int cap, LONGINT n, LONGINT f, LONGINT D);
void StrToBool(const char* s, BOOLEAN& b);
void BoolToStr(BOOLEAN b, char* s, int cap);
void StrToSet(const char* s, SET& set);
void SetToStr(SET set, char* s, int cap);
void DateToStr(LONGINT date, char* s, int cap);
void TimeToStr(LONGINT time, char* s, int cap);
void StrToDate(const char* s, LONGINT& date);
void StrToTime(const char* s, LONGINT& time);
void MonthToStr(INTEGER month, char* s, int cap, BOOLEAN short_);
void DayToStr(INTEGER day, char* s, int cap, BOOLEAN short_);

template <int N> LONGINT Length(const char (&s)[N]) { return Length(s, N); }
template <int N> void Append(char (&s)[N], const char* t) { Append(s, N, t); }
template <int N> void AppendCh(char (&s)[N], CHAR ch) { AppendCh(s, N, ch); }
template <int N> void Lower(const char* s, char (&d)[N]) { Lower(s, d, N); }
template <int N> void Upper(const char* s, char (&d)[N]) { Upper(s, d, N); }
template <int N> void GetSuffix(const char* name, char (&suf)[N]) { GetSuffix(name, suf, N); }
template <int N> void ChangeSuffix(char (&name)[N], const char* suf) { ChangeSuffix(name, N, suf); }
template <int N> void GetPar(const char* s, char (&par)[N]) { GetPar(s, par, N); }
template <int N> void IntToStr(LONGINT i, char (&s)[N]) { IntToStr(i, s, N); }
template <int N> void RealToStr(LONGREAL x, char (&s)[N]) { RealToStr(x, s, N); }
template <int N> void RealToFixStr(LONGREAL x, char (&s)[N], LONGINT n, LONGINT f, LONGINT D) {
  RealToFixStr(x, s, N, n, f, D);
}
template <int N> void BoolToStr(BOOLEAN b, char (&s)[N]) { BoolToStr(b, s, N); }
template <int N> void SetToStr(SET set, char (&s)[N]) { SetToStr(set, s, N); }
template <int N> void DateToStr(LONGINT date, char (&s)[N]) { DateToStr(date, s, N); }
template <int N> void TimeToStr(LONGINT time, char (&s)[N]) { TimeToStr(time, s, N); }
template <int N> void MonthToStr(INTEGER month, char (&s)[N], BOOLEAN short_) { MonthToStr(month, s, N, short_); }
template <int N> void DayToStr(INTEGER day, char (&s)[N], BOOLEAN short_) { DayToStr(day, s, N, short_); }

void Init();

void Body();
PROC Commands(const char* name);

}  // namespace Strings
