// Another program that has a file open, for the checks under wine: opens
// the file its argument names, sharing it with nobody, writes "held" on
// standard output and keeps the file open until standard input ends.

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const HANDLE file =
        ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD count = 0;
    if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr)) return 1;
    char buffer[256];
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count != 0) {
    }
    ::CloseHandle(file);
    return 0;
}
