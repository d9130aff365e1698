#pragma once
// Memory for start-up: it moves several screen-sized pictures (the capture, the file hand-off, the RGBA
// conversion, the scaled copy, the driver's texture), each a fresh block that is touched page by page.

#include <optional>
#include <string>

namespace vorlgl {

/// The C library's settings (GLIBC_TUNABLES) that make it ask for transparent huge pages for every
/// large block it maps, the driver's textures and buffers included, or nothing when that is not
/// wanted: the system gives huge pages only on request (AThpMode, the content of
/// /sys/kernel/mm/transparent_hugepage/enabled, marks "[madvise]"), the library knows the setting
/// (ALibcVersion 2.35 or later) and ATunables (the settings in effect, null when unset) does not set
/// it already, by a user's choice or by an earlier start. Other settings are kept.
std::optional<std::string> HugePageTunables(const std::string& AThpMode, const char* ATunables,
                                            const char* ALibcVersion);

/// Runs this program anew, the same process under the same name with the same arguments, with the
/// settings above when they are wanted (the library reads them only as a program starts); returns
/// when they are not or the new start failed.
void RestartWithHugePageTunables(char** AArgv);

/// Until ReleaseStartupMemory, large blocks come from the heap instead of separate mappings, freed
/// blocks stay there for the next picture, and the heap is backed by transparent huge pages where the
/// system offers them on request: one page fault per 2 MiB instead of per 4 KiB.
void PrepareStartupMemory();

/// Returns what start-up freed to the system and restores the allocator's usual settings; once, after
/// the first frame.
void ReleaseStartupMemory();

} // namespace vorlgl
