// drelmox.dll on its own, as a user installs it: copied alone into an empty
// folder, it loads with nothing but Windows beside it, and the host reaches
// the format routine through it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "format_checked.h"
#include "standin/standin_host.h"
#include "standin/standin_module.h"

namespace {

// An empty folder of its own under the temporary folder, removed with the
// module copy in it.
class lone_folder {
public:
    lone_folder()
    {
        char temp[MAX_PATH];
        DWORD n = GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp, n) + "drelmox-alone-" + std::to_string(GetCurrentProcessId());
        created_ = CreateDirectoryA(path_.c_str(), nullptr) != 0;
    }
    ~lone_folder()
    {
        DeleteFileA(module_path().c_str());
        RemoveDirectoryA(path_.c_str());
    }
    bool created() const { return created_; }
    std::string module_path() const { return path_ + "\\drelmox.dll"; }

private:
    std::string path_;
    bool created_ = false;
};

}  // namespace

TEST(dll_alone, loads_from_a_folder_of_its_own_and_formats)
{
    lone_folder folder;
    ASSERT_TRUE(folder.created()) << "error " << GetLastError();
    ASSERT_TRUE(CopyFileA(standin::default_module_path().c_str(), folder.module_path().c_str(), TRUE))
        << "error " << GetLastError();

    // Dependencies are searched for only beside the DLL and in the system
    // folder: a runtime DLL it needed would not be found.
    HMODULE handle = LoadLibraryExA(folder.module_path().c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(handle, nullptr) << "error " << GetLastError();

    // The exports, by ordinal and by name.
    FARPROC first = GetProcAddress(handle, MAKEINTRESOURCEA(1));
    FARPROC second = GetProcAddress(handle, MAKEINTRESOURCEA(2));
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetProcAddress(handle, "mcn_main"), first);
    EXPECT_EQ(GetProcAddress(handle, "tkvercn1"), second);
    EXPECT_EQ(GetProcAddress(handle, MAKEINTRESOURCEA(3)), nullptr);

    // Through the copy, the way the host goes: mcn_main, the records, the
    // catalogue, the routine.
    {
        standin::module m;
        ASSERT_TRUE(m.load(folder.module_path())) << m.error();
        standin::settings() = {};
        standin::host host;
        standin::binding binding = standin::bind(m, host.context());
        ASSERT_NE(binding.format, nullptr) << binding.error;
        char output[6];
        int32_t length = -1;
        EXPECT_EQ(format_checked(binding.format, 6, "A-1", 3, output, 6, &length), 0);
        EXPECT_EQ(std::string(output, 6), "A-1   ");
        EXPECT_EQ(length, 3);
    }
    EXPECT_NE(FreeLibrary(handle), 0);
}
