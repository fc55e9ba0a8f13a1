/*
 * Works out which dictionary an ordinary user's client ends up with, by replaying the library's
 * traced search and testing folders and files against that user's rights instead of the caller's.
 * ViewOfClients settles the file first, then whether it can be reached and read, and only then its
 * status; the Describe overloads, SameSource and HiddenWindowsFile work from the view it returns.
 * WhyClientsCannotRead traces the search again for one path, and SayIfClientsCannotRead turns its
 * answer into a warning. Nothing is kept between calls, so each answer reflects the folders as
 * they are at that moment.
 */
#include "kortab/client_view.h"

#include <vector>

#include "kortab.h"
#include "kortab/account.h"
#include "kortab/output.h"
#include "kortab/queried_dictionary.h"
#include "kortab/system.h"
#include "maintenance/check.h"

namespace kortab_cli {

namespace {

using kortab::LibrarySearchEvent;
using kortab::LibrarySearchStep;

// The file name that a search names last; empty when it names none.
std::string FileNamed(const std::vector<LibrarySearchEvent>& search) {
  std::string file;
  for (const LibrarySearchEvent& event : search) {
    if (event.step == LibrarySearchStep::kFileName) file = system::LibraryPathToUtf8(event.text);
  }
  return file;
}

// The first folder above `path` that such a user cannot pass through; empty when none.
std::string ClosedFolderAbove(const std::string& path) {
  for (const std::string& folder : system::FoldersAbove(path)) {
    if (!system::ClientsMay(folder, system::ClientNeed::kPass)) return folder;
  }
  return "";
}

bool Reachable(const std::string& path) { return ClosedFolderAbove(path).empty(); }

}  // namespace

std::string WindowsFolderFile() { return FileNamed(kortab::TraceWindowsFolderSearch()); }

ClientView ViewOfClients() {
  ClientView view;
  const std::vector<LibrarySearchEvent> search = kortab::TraceDictionarySearch();
  bool coffre_named = false;
  std::string coffre;  // as the library names it
  bool caller_listed = false;
  for (const LibrarySearchEvent& event : search) {
    // A folder name of kFileNameSize or more is passed over; if no shorter one follows,
    // coffre_named stays false and the file comes from the search as traced.
    if (event.step != LibrarySearchStep::kCoffreFolder || event.length >= kortab::limits::kFileNameSize) continue;
    coffre_named = true;
    coffre = event.text;
    caller_listed = event.found;
    view.coffre = system::LibraryPathToUtf8(coffre);
  }
  if (coffre_named) {
    view.coffre_exists = system::FolderExists(view.coffre);
    view.coffre_listed = view.coffre_exists && Reachable(view.coffre) &&
                         system::ClientsMay(view.coffre, system::ClientNeed::kList);
    // The caller may list what such a user cannot, and the other way round.
    if (!view.coffre_listed) {
      // Also taken when the folder does not exist, since coffre_listed requires coffre_exists.
      view.file = WindowsFolderFile();
    } else if (caller_listed) {
      view.file = FileNamed(search);
    } else {
      // The caller's search could not list this folder, so its events cannot supply the file. The
      // name is joined in the library's own spelling and converted afterwards as a whole.
      view.file = system::LibraryPathToUtf8(coffre + "\\DICO-FR.KOR");
    }
  } else {
    view.file = FileNamed(search);
  }
  if (view.file.empty()) return view;
  // Comparing a path with itself serves as the existence test.
  view.file_exists = system::SameFile(view.file, view.file);
  view.readable = view.file_exists && Reachable(view.file) && system::ClientsMay(view.file, system::ClientNeed::kRead);
  // Stopping here keeps the default status 2. The check below runs with the caller's rights, so it
  // could open a file that the user cannot.
  if (!view.readable) return view;
  kortab::DictionaryCheck check{};
  kortab::CheckDictionaryFile(view.file.c_str(), &check);
  view.status = check.status;
  return view;
}

std::string Describe(uint16_t status, const std::string& file) {
  return std::string(DescribeSource(status)) + (status == TAB_OK && !file.empty() ? " " + file : "") + " (status " +
         std::to_string(status) + ")";
}

std::string Describe(const ClientView& view) { return Describe(view.status, view.file); }

bool SameSource(const ClientView& a, const ClientView& b) {
  if (a.status != b.status) return false;
  // Equal statuses other than TAB_OK match whatever the file names; only TAB_OK compares files, by
  // name first and then by identity.
  return a.status != TAB_OK || a.file == b.file || system::SameFile(a.file, b.file);
}

std::string HiddenWindowsFile(const ClientView& view) {
  // A coffre folder that such a user cannot list hides nothing, because the search then goes on to
  // the Windows folder.
  if (!view.coffre_listed || view.file_exists) return "";
  const std::string windows_file = WindowsFolderFile();
  if (windows_file.empty() || !system::SameFile(windows_file, windows_file) ||
      !system::SpecialFileKind(windows_file).empty()) {
    return "";
  }
  return windows_file;
}

std::string WhyClientsCannotRead(const std::string& path) {
  const std::vector<LibrarySearchEvent> search = kortab::TraceDictionarySearch();
  bool library = system::SameFile(path, FileNamed(search)) || system::SameFile(path, WindowsFolderFile());
  for (const LibrarySearchEvent& event : search) {
    if (event.step == LibrarySearchStep::kCoffreFolder) {
      // Any file directly in the coffre folder counts, even one that the search does not name.
      library = library || system::SameFile(system::FolderOf(path), system::LibraryPathToUtf8(event.text));
    }
  }
  if (!library) return "";
  // Folders come before the file, so a closed folder is the reason given even when the file is
  // unreadable too.
  const std::string closed = ClosedFolderAbove(path);
  if (!closed.empty()) return "the folder " + closed + " cannot be passed through by " + system::kClientsName;
  if (!system::ClientsMay(path, system::ClientNeed::kRead)) return path + " cannot be read by " + system::kClientsName;
  return "";
}

void SayIfClientsCannotRead(const std::string& path, Account* account) {
  const std::string why = WhyClientsCannotRead(path);
  if (why.empty()) return;
  const std::string warning = why + ": this is where the library reads its dictionary, and a client run by " +
                              system::kClientsName + " gets the built-in dictionary (status 2)";
  account->Line(path + ": warning: " + warning);
  account->Append("access", warning);
}

}  // namespace kortab_cli
