#include "console/windows/identity.hpp"

#include "console/windows/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zelbanik::console::windows {

namespace {

bool system_file_id(HANDLE handle, FILE_ID_INFO& id)
{
    return ::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id);
}

bool system_file_information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information)
{
    return ::GetFileInformationByHandle(handle, &information);
}

// The path as the system resolved it, by the volume's device name: every
// drive letter and mount point of one volume gives the same.
// Some network redirectors cannot give the normalised form.
bool system_final_path(HANDLE handle, std::wstring& path)
{
    for (const DWORD form : {FILE_NAME_NORMALIZED, FILE_NAME_OPENED}) {
        path.assign(MAX_PATH, L'\0');
        DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), form | VOLUME_NAME_NT);
        if (length >= path.size()) {  // too small: the size it needs, with the terminator
            path.assign(length, L'\0');
            length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 form | VOLUME_NAME_NT);
        }
        if (length != 0 && length < path.size()) {
            path.resize(length);
            return true;
        }
    }
    return false;
}

constexpr identity_source system_source{system_file_id, system_file_information, system_final_path};
const identity_source* current_source = &system_source;

bool all_zero(const unsigned char* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; });
}

// One spelling for every case of a name, as a file system that ignores case
// compares names: upper case, by the invariant locale's simple mapping.
std::string folded(const std::wstring& path)
{
    std::wstring upper(path.size(), L'\0');
    const int length =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) return utf8_from_utf16(path);
    upper.resize(static_cast<std::size_t>(length));
    return utf8_from_utf16(upper);
}

// What the links of one file share: its volume, size and times. Another
// file with several links alike in all of them is refused too, never emptied.
std::string shared_by_links(const BY_HANDLE_FILE_INFORMATION& information)
{
    const auto joined = [](DWORD high, DWORD low) {
        return std::to_string((static_cast<std::uint64_t>(high) << 32) | low);
    };
    return "links " + std::to_string(information.dwVolumeSerialNumber) + ' ' +
           joined(information.nFileSizeHigh, information.nFileSizeLow) + ' ' +
           joined(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime) + ' ' +
           joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
}

}  // namespace

const identity_source& system_identity_source() { return system_source; }

bool identity_of(HANDLE handle, const identity_source& source, file_identity& identity)
{
    FILE_ID_INFO id{};
    if (source.file_id(handle, id) && !all_zero(id.FileId.Identifier, sizeof id.FileId.Identifier)) {
        std::uint64_t halves[2];
        static_assert(sizeof halves == sizeof id.FileId.Identifier);
        std::memcpy(halves, id.FileId.Identifier, sizeof halves);
        identity = {id.VolumeSerialNumber, halves[1], halves[0]};
        return true;
    }
    // Every handle of one file is on one file system, so it takes the same
    // of these steps.
    BY_HANDLE_FILE_INFORMATION information{};
    const bool informed = source.file_information(handle, information);
    if (informed && (information.nFileIndexHigh != 0 || information.nFileIndexLow != 0)) {
        identity = {information.dwVolumeSerialNumber, 0,
                    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
        return true;
    }
    // A file with hard links has a final path for each: its links are
    // known by what they all share, so that none is taken for another file.
    if (informed && information.nNumberOfLinks > 1) {
        identity = file_identity(shared_by_links(information));
        return true;
    }
    std::wstring path;
    if (source.final_path(handle, path) && !path.empty()) {
        identity = file_identity(folded(path));
        return true;
    }
    return false;
}

const identity_source& current_identity_source() { return *current_source; }

void use_identity_source(const identity_source& source) { current_source = &source; }

}  // namespace zelbanik::console::windows
