#pragma once
// The publisher's texts that About boxes show unless a program sets others.
#include "tstring.h"

inline constexpr const TCHAR* kPublisherInstit = TEXT("Kestrel Software");
inline constexpr const TCHAR* kPublisherRights = TEXT("© Kestrel Software %yyyy%");
inline constexpr const TCHAR* kPublisherWWW = TEXT("www.kestrel.example");
inline constexpr const TCHAR* kPublisherEMail = TEXT("info@kestrel.example");
