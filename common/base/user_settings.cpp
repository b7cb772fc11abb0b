#include "user_settings.h"

#include "program_paths.h"
#include "registry_notation.h"
#include "text_utilities.h"

#include <memory>

namespace {

std::unique_ptr<TUserSettingsRegistry>& Store() {
    static std::unique_ptr<TUserSettingsRegistry> store;
    return store;
}

TString ProgramFileName() { return ExePath().substr(ExePath().find_last_of(TEXT("\\/")) + 1); }

}  // namespace

TString ProgramKeyFor(const TString& programFileName) {
    TString name = programFileName;
    LowerAnsi(name);
    if (!name.empty() && name[0] >= TEXT('a') && name[0] <= TEXT('z')) name[0] = UpCaseAnsi(name[0]);
    return TEXT("Kestrel\\") + name + TEXT("\\");
}

void InitProgramKey() { SetProgramKey(ProgramKeyFor(ProgramFileName())); }

void ReleaseUserSettings() {
    Store().reset();
    ReleaseSharedRegistry();
}

TUserSettings& UserSettings() {
    if (!Store()) {
        Store() = std::make_unique<TUserSettingsRegistry>();
        SetProgramKey(TEXT("Kestrel\\") + ProgramFileName() + TEXT("\\"));
    }
    return *Store();
}

// The operations are those of the registry notation on the same path.
void TUserSettingsRegistry::WriteInteger(const TString& key, const TString& name, int value) {
    WriteRegInteger(key, name, value);
}

void TUserSettingsRegistry::WriteBool(const TString& key, const TString& name, bool value) {
    WriteRegInteger(key, name, value ? 1 : 0);
}

bool TUserSettingsRegistry::WriteString(const TString& key, const TString& name, const TString& value) {
    return WriteRegString(key, name, value);
}

void TUserSettingsRegistry::DeleteKey(const TString&) {
    throw EAssertionFailed("Assertion fehlgeschlagen: DeleteKey wird nicht unterstützt");
}

int TUserSettingsRegistry::ReadInteger(const TString& key, const TString& name, int defaultValue) {
    return ReadRegInteger(key, name, defaultValue);
}

bool TUserSettingsRegistry::ReadBool(const TString& key, const TString& name, bool defaultValue) {
    return ReadRegInteger(key, name, defaultValue ? 1 : 0) != 0;
}

TString TUserSettingsRegistry::ReadString(const TString& key, const TString& name, const TString& defaultValue) {
    return ReadRegString(key, name, defaultValue);
}
