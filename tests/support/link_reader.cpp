#include "link_reader.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>

// Loads a .LNK file into a fresh shell-link object; the thread has started COM.
bool ReadLink(const std::string& linkFile, LinkProperties& out) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool loaded = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring wide(linkFile.begin(), linkFile.end());
        loaded = SUCCEEDED(file->Load(wide.c_str(), STGM_READ));
        file->Release();
    }
    if (loaded) {
        char text[1024];
        link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
        out.Path = text;
        link->GetArguments(text, sizeof text);
        out.Arguments = text;
        link->GetWorkingDirectory(text, sizeof text);
        out.WorkingDir = text;
        link->GetDescription(text, sizeof text);
        out.Description = text;
        link->GetIconLocation(text, sizeof text, &out.IconIndex);
        out.IconFile = text;
    }
    link->Release();
    // Wine's loader does not restore the show command, so it is read from the
    // file's header (32-bit little-endian at offset 0x3C).
    std::ifstream raw(linkFile, std::ios::binary);
    unsigned char header[0x40] = {};
    raw.read(reinterpret_cast<char*>(header), sizeof header);
    out.ShowCmd = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | header[0x3F] << 24;
    return loaded;
}
