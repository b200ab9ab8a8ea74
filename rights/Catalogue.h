// The permission catalogue: which column of setup_i holds which module's flags, and which check
// box of the editor shows each stored position. Loading, saving and the editor all use this table.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "rights/Scrambler.h"

namespace orvanel::rights {

inline constexpr std::size_t kMaxFlags = 6;
// The modules (one permission column each) and the permissions (check boxes) of the catalogue.
inline constexpr std::size_t kModuleCount = 24;
inline constexpr std::size_t kPermissionCount = 103;

struct FlagBox {
    std::string_view box;      // check box objectName
    std::string_view caption;  // its caption (UTF-8)
};

struct Module {
    std::string_view column;               // "CLI" ... "UTI"
    std::string_view caption;              // group caption (UTF-8), "&" marks the accelerator
    std::string_view groupBox;             // "clientsGroup" ... "utilitiesGroup"
    std::string_view panel;                // "modulesPanel1".."modulesPanel4", "releasePanel"
    int page;                              // 1..4, 0 for the utilities page
    int n;                                 // number of stored positions
    std::array<FlagBox, kMaxFlags> flags;  // by stored position: flags[p - 1]; empty beyond n
    bool hasAccessBox;                     // position 1 is the module's access box
};

// The 24 modules in the order their columns are read and written, CLI first, UTI last.
std::span<const Module> Catalogue();

// The module stored in that column, or nullptr.
const Module* FindModule(std::string_view column);

// Stored form of one flag: "S" scrambled when checked, "N" otherwise.
std::string FlagFromCheckBox(bool checked, const Keys& keys);

// Whether position (counted from 1) of a plain string is granted: only an exact "S" is.
bool FlagIsSet(std::string_view plain, int position);

// Stored string of a module: one flag per position 1..n, from checked[p - 1]. Throws
// std::invalid_argument when checked has fewer than n entries; entries beyond n are ignored.
std::string EncodeModule(const Module& m, std::span<const bool> checked, const Keys& keys);

// Plain form of a stored column (empty for an empty column), read back in one call.
std::string DecodeColumn(std::string_view stored, const Keys& keys);

// A module caption as text, without its accelerator mark (UTF-8): "F&ornecedores" reads
// "Fornecedores", and "&&" stands for one "&".
std::string ModuleCaption(const Module& module);

}  // namespace orvanel::rights
