#include "report/SaveFile.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "data/CodePage.h"

namespace orvanel::report {

std::filesystem::path PartialPath(const std::filesystem::path& path) {
    std::filesystem::path partial = path;
    partial += ".parcial";
    return partial;
}

std::string ReasonText(std::error_code reason) {
    const std::error_condition condition = reason.default_error_condition();
    struct Known {
        std::errc code;
        const char* text;
    };
    static const Known kKnown[] = {
        {std::errc::permission_denied, "sem permissão para gravar ali"},
        {std::errc::operation_not_permitted, "sem permissão para gravar ali"},
        {std::errc::no_such_file_or_directory, "a pasta não existe"},
        {std::errc::not_a_directory, "parte do caminho não é uma pasta"},
        {std::errc::is_a_directory, "o nome é o de uma pasta"},
        {std::errc::no_space_on_device, "o disco está cheio"},
        {std::errc::read_only_file_system, "o disco só permite leitura"},
        {std::errc::filename_too_long, "o nome é longo demais"},
        {std::errc::device_or_resource_busy, "o arquivo está em uso"},
        {std::errc::text_file_busy, "o arquivo está em uso"},
        {std::errc::too_many_files_open, "há arquivos abertos demais"},
        {std::errc::file_too_large, "o arquivo ficaria grande demais"},
        {std::errc::io_error, "erro de leitura ou gravação no disco"},
        {std::errc::invalid_argument, "o nome não é aceito pelo sistema"},
    };
    for (const Known& known : kKnown) {
        if (condition == known.code) return known.text;
    }
    return "erro " + std::to_string(reason.value()) + " do sistema";
}

std::string SaveFailureText(const std::filesystem::path& path, std::error_code reason) {
    std::string text = "Nada foi gravado: não foi possível gravar o arquivo ";
    const std::u8string name = path.u8string();
    text.append(name.begin(), name.end());
    text += " (" + ReasonText(reason) + ").";
    return data::CodePageMessage(text);
}

std::error_code LastSystemError() {
    const int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category())
                     : std::make_error_code(std::errc::io_error);
}

bool SaveFileWhole(const std::filesystem::path& path,
                   const std::function<bool(std::ostream&)>& write) {
    const std::filesystem::path partial = PartialPath(path);
    std::error_code reason;
    try {
        bool complete = false;
        {
            errno = 0;
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            if (!file) throw std::system_error(LastSystemError());
            try {
                complete = write(file);
            } catch (const std::runtime_error&) {
                // The stream failed while written; errno still tells why.
                throw std::system_error(LastSystemError());
            }
            errno = 0;
            file.close();
            if (!file) throw std::system_error(LastSystemError());
        }
        if (!complete) {
            std::filesystem::remove(partial, reason);
            return false;
        }
        std::filesystem::rename(partial, path, reason);
        if (reason) throw std::system_error(reason);
        return true;
    } catch (const std::system_error& error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error(SaveFailureText(path, error.code()));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

}  // namespace orvanel::report
