// Files of a test's own in a fresh directory, removed with it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace orvanel::data::test {

class TempDirectory {
  public:
    TempDirectory() {
        static std::atomic<unsigned> counter{0};
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("orvanel_data_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The directory with its final '/', as ConfigDirectory gives it.
    std::string Path() const { return path_.string() + "/"; }

    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string file = Path() + name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace orvanel::data::test
