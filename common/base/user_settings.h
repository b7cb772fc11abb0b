#pragma once
// The per-user settings store: the program key computed at start (the root-less
// form of the registry notation lies below it) and the store classes that read
// and write named settings through the registry notation.
#include "exception.h"
#include "tstring.h"

// "Kestrel\" + the program file name in lower case with an upper-case first
// letter (a to z only) + "\": SETUP.EXE gives Kestrel\Setup.exe\.
TString ProgramKeyFor(const TString& programFileName);
// Program start: hands the running program's key to SetProgramKey.
void InitProgramKey();
// Program end: releases the store instance and the shared registry accessor.
void ReleaseUserSettings();

// Raised by an operation that must not be used.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// Named settings; keys in the registry notation.
class TUserSettings {
public:
    virtual ~TUserSettings() = default;
    virtual void WriteInteger(const TString& key, const TString& name, int value) = 0;
    virtual void WriteBool(const TString& key, const TString& name, bool value) = 0;
    // False only when the key could not be opened or created.
    virtual bool WriteString(const TString& key, const TString& name, const TString& value) = 0;
    virtual void DeleteKey(const TString& key) = 0;
    virtual int ReadInteger(const TString& key, const TString& name, int defaultValue) = 0;
    virtual bool ReadBool(const TString& key, const TString& name, bool defaultValue) = 0;
    virtual TString ReadString(const TString& key, const TString& name, const TString& defaultValue) = 0;
};

// The store on the registry. Reads of integers and flags create a missing key;
// a value of the wrong type raises ERegistryException.
class TUserSettingsRegistry : public TUserSettings {
public:
    void WriteInteger(const TString& key, const TString& name, int value) override;
    void WriteBool(const TString& key, const TString& name, bool value) override;
    bool WriteString(const TString& key, const TString& name, const TString& value) override;
    // Refused: raises EAssertionFailed and deletes nothing.
    void DeleteKey(const TString& key) override;
    int ReadInteger(const TString& key, const TString& name, int defaultValue) override;
    bool ReadBool(const TString& key, const TString& name, bool defaultValue) override;
    TString ReadString(const TString& key, const TString& name, const TString& defaultValue) override;
};

// The process-wide store, created on first call; creating it sets the program
// key from the program file's name as the system spells it.
TUserSettings& UserSettings();
