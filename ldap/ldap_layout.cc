// The directory layout: naming settings, path texts to DNs and back, listing,
// existence and folder creation. Every directory call goes through api_.
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "ldap/ldap_directory.h"
#include "ldap/ldap_items.h"
#include "ldap/ldap_resources.h"

namespace kova {
namespace {

// These are the defaults, used whenever the matching field in the settings is empty. OrDefault
// therefore never yields an empty name.
constexpr char kDefaultFolderAttribute[] = "CN";
constexpr char kDefaultFolderClass[] = "corvantaFolder";
constexpr char kDefaultFileAttribute[] = "CN";
constexpr char kDefaultFileClass[] = "corvantaFileBinary";
constexpr char kDefaultContentsAttribute[] = "corvantaFileContentsBinary";
// This attribute type is matched when listing and is written when a folder is created.
constexpr char kObjectClass[] = "objectClass";
// Asks a search for no attributes at all (RFC 4511).
constexpr char kNoAttributes[] = "1.1";

// The fallback is often a temporary string built from one of the arrays above. Callers copy the
// result within the same expression, as the naming methods do by returning by value.
const std::string& OrDefault(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// Casts away const without copying. The pointer is valid only while `text` lives and is unchanged.
PCHAR Text(const std::string& text) { return const_cast<PCHAR>(text.c_str()); }

// "\x\..\" collapses to "\" for the component x before the first parent
// reference, wherever that pair occurs (ignoring case). Only that one component
// is collapsed; later parent references stay components of their own.
std::string CollapseParentReference(std::string text) {
  // Example: for "a\b\c\..\d" the first "\..\" is at 5 and the backslash before it is at 3. The
  // pattern is "\c\..\", and each copy of it becomes "\", giving "a\b\d".
  static constexpr std::string_view kParent = "\\..\\";
  const std::size_t first = text.find(kParent);
  // A match at 0 or 1 leaves no room for a component with its own leading backslash, so the text
  // is returned unchanged.
  if (first == std::string::npos || first < 2) return text;
  const std::size_t slash = text.rfind('\\', first - 1);
  // For "ab\..\c" no backslash comes before "ab", so nothing is collapsed.
  if (slash == std::string::npos) return text;
  const std::string pattern = text.substr(slash, first - slash) + std::string(kParent);
  std::size_t at = FindIgnoreCase(text, pattern);
  while (at != std::string::npos) {
    text.replace(at, pattern.size(), "\\");
    // Searching again from at+1 skips the backslash just inserted.
    at = FindIgnoreCase(text, pattern, at + 1);
  }
  return text;
}

// The attribute type of an RDN "type=value" (the text before the first '=').
std::string_view RdnType(std::string_view rdn) {
  // Text without '=' gives an empty type. ParseDN rejects that, because neither naming attribute
  // is ever empty.
  const std::size_t equals = rdn.find('=');
  return equals == std::string_view::npos ? std::string_view() : rdn.substr(0, equals);
}

}  // namespace

// ---------------------------------------------------------------------------
// Naming settings: the path's value, else the default, worked out on each use.

std::string CLDAPDirectory::FolderAttributeName() const {
  return OrDefault(settings_->folderAttributeName, kDefaultFolderAttribute);
}
std::string CLDAPDirectory::FolderObjectClass() const {
  return OrDefault(settings_->folderObjectClass, kDefaultFolderClass);
}
std::string CLDAPDirectory::FileAttributeName() const {
  return OrDefault(settings_->fileAttributeName, kDefaultFileAttribute);
}
std::string CLDAPDirectory::FileObjectClass() const {
  return OrDefault(settings_->fileObjectClass, kDefaultFileClass);
}
std::string CLDAPDirectory::FileContentsAttributeName() const {
  return OrDefault(settings_->fileContentsAttributeName, kDefaultContentsAttribute);
}

// ---------------------------------------------------------------------------
// Sessions of single operations

CLDAPDirectory::OperationSession::OperationSession(
    CLDAPDirectory* directory, BOOL manage, std::string* errorText,
    std::initializer_list<const std::string*> required)
    : directory_(directory) {
  // The first required text that is empty fails the session with kLDAPParamError before any
  // connection is tried. No box is shown for it.
  for (const std::string* text : required) {
    if (!text->empty()) continue;
    directory_->ReportError(kLDAPParamError, FALSE, errorText);
    ok_ = FALSE;
    return;
  }
  // An unmanaged session, or one already connected, opens nothing. opened_ then stays unset, so
  // the destructor leaves that connection alone.
  if (!manage || directory_->connected_) return;
  ok_ = directory_->Connect(errorText);
  opened_ = ok_;
}

CLDAPDirectory::OperationSession::~OperationSession() {
  // Disconnects only a connection this session opened itself, and not while holdSession_ is set.
  if (opened_ && !directory_->holdSession_) directory_->Disconnect();
}

// Lets a failure path record the error and return FALSE in a single statement.
BOOL CLDAPDirectory::FailWith(ULONG code, std::string* errorText) {
  ReportError(code, FALSE, errorText);
  return FALSE;
}

// ---------------------------------------------------------------------------
// Path texts and DNs

std::string CLDAPDirectory::PathToDN(const std::string& pathText) const {
  // Example with the default attributes: "a\b\c.txt" gives "CN=c.txt,CN=b,a". Components are taken
  // from the right. A component containing a dot is named with the file attribute and any other
  // with the folder attribute. The part before the first backslash is appended unchanged.
  std::string text = CollapseParentReference(StripTrailingBackslash(pathText));
  // A text with no backslash is taken as a DN already.
  if (text.find('\\') == std::string::npos) return text;
  const std::string folderAttribute = FolderAttributeName();
  const std::string fileAttribute = FileAttributeName();
  std::string dn;
  std::size_t slash;
  while ((slash = text.rfind('\\')) != std::string::npos) {
    const std::string component = text.substr(slash + 1);
    const bool file = component.find('.') != std::string::npos;
    dn += (file ? fileAttribute : folderAttribute) + "=" + component + ",";
    text.resize(slash);
  }
  return dn + text;
}

BOOL CLDAPDirectory::ExplodeDN(const std::string& dn, std::vector<std::string>* rdns) {
  rdns->clear();
  // The notypes argument 0 keeps each part as "type=value". The result is FALSE for an empty DN, a
  // library that is not ready, a null array or an array with no parts.
  if (!ApiReady() || dn.empty()) return FALSE;
  ScopedLDAPValues parts(api_, api_.ldap_explode_dnA(Text(dn), 0));
  if (parts.get() == nullptr) return FALSE;
  // The parts are copied into strings before ScopedLDAPValues frees the array.
  for (ULONG i = 0; parts.get()[i] != nullptr; ++i) rdns->emplace_back(parts.get()[i]);
  return rdns->empty() ? FALSE : TRUE;
}

BOOL CLDAPDirectory::ParseDN(const std::string& dn, std::string* name, DWORD* folder) {
  std::vector<std::string> rdns;
  if (!ExplodeDN(dn, &rdns)) return FALSE;
  // Only the leftmost RDN decides the kind and the name.
  const std::string& rdn = rdns.front();
  const std::string fileAttribute = FileAttributeName();
  const std::string folderAttribute = FolderAttributeName();
  bool isFolder;
  if (!EqualsIgnoreCase(fileAttribute, folderAttribute)) {
    // The RDN's own attribute type decides, compared as LDAP compares types
    // (without case): the server hands DNs back in its own spelling, and a
    // value that merely contains "type=" must not change the kind.
    const std::string_view type = RdnType(rdn);
    if (EqualsIgnoreCase(type, fileAttribute)) {
      isFolder = false;
    } else if (EqualsIgnoreCase(type, folderAttribute)) {
      isFolder = true;
    } else {
      return FALSE;
    }
  } else {
    // When both kinds share one naming attribute, the type cannot tell them apart. The same dot
    // rule as PathToDN applies instead, so "CN=a.txt" is a file.
    isFolder = rdn.find('.') == std::string::npos;
  }
  const std::string prefix = (isFolder ? folderAttribute : fileAttribute) + "=";
  if (name != nullptr)
    *name = StartsWithIgnoreCase(rdn, prefix) ? rdn.substr(prefix.size()) : rdn;
  if (folder != nullptr) *folder = isFolder ? 1 : 0;
  return TRUE;
}

BOOL CLDAPDirectory::IsFolderDN(const std::string& dn) {
  DWORD folder = 0;
  // && binds before ?:, so a DN that cannot be parsed counts as not a folder.
  return ParseDN(dn, nullptr, &folder) && folder == 1 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Listing

int CLDAPDirectory::ListChildren(const std::string& folderDn, CLDAPItems* items,
                                 const std::string* displayPrefix) {
  ULONG code = 0;
  // The search code is dropped here. Callers that need it use ListChildrenChecked.
  return ListChildrenChecked(folderDn, items, displayPrefix, &code);
}

int CLDAPDirectory::ListChildrenChecked(const std::string& folderDn, CLDAPItems* items,
                                        const std::string* displayPrefix, ULONG* code) {
  *code = kLDAPParamError;
  // *code is already kLDAPParamError, so this return and the next one report it.
  if (items == nullptr) return 0;
  // Emptied before the search, so a failed search leaves no stale items.
  items->RemoveAll();
  if (!ApiReady()) return 0;
  ScopedLDAPMessage result(api_);
  *code = api_.ldap_search_sA(session_.get(), Text(folderDn), LDAP_SCOPE_ONELEVEL,
                              Text(searchFilter_), nullptr, 0, result.out());
  if (*code != LDAP_SUCCESS) return 0;
  // The count covers every entry returned, including any not recognised as a folder or file or not
  // added. It can therefore exceed the number of items.
  const int count =
      static_cast<int>(api_.ldap_count_entries(session_.get(), result.get()));

  const std::string folderAttribute = FolderAttributeName();
  const std::string fileAttribute = FileAttributeName();
  const std::string folderClass = FolderObjectClass();
  const std::string fileClass = FileObjectClass();
  // With a shared naming attribute, one value fills both names, and the objectClass values alone
  // decide the kind.
  const bool sameAttributes = EqualsIgnoreCase(folderAttribute, fileAttribute);
  // A child's name: the rebuilt DN, or the display prefix and the entry name.
  auto childName = [&](const std::string& attribute, const std::string& name) {
    // Example: attribute "CN", name "Docs" and folderDn "CN=root,O=x" give "CN=Docs,CN=root,O=x".
    // With prefix "top" or "top\", the result is "top\Docs".
    if (displayPrefix == nullptr) return attribute + "=" + name + "," + folderDn;
    const std::string& prefix = *displayPrefix;
    const bool separated = !prefix.empty() && prefix.back() == '\\';
    return prefix + (separated ? "" : "\\") + name;
  };

  for (LDAPMessage* entry = api_.ldap_first_entry(session_.get(), result.get());
       entry != nullptr; entry = api_.ldap_next_entry(session_.get(), entry)) {
    std::string folderName;
    std::string fileName;
    bool folderSeen = false;
    bool fileSeen = false;
    std::unique_ptr<CLDAPItem> item;
    ScopedBerElement cursor(api_);
    for (PCHAR name = api_.ldap_first_attributeA(session_.get(), entry, cursor.out());
         name != nullptr;
         name = item != nullptr
                    ? nullptr
                    : api_.ldap_next_attributeA(session_.get(), entry, cursor.get())) {
      ScopedLDAPString attribute(api_, name);
      const std::string_view type(attribute.get());
      ScopedLDAPValues values(
          api_, api_.ldap_get_valuesA(session_.get(), entry, attribute.get()));
      // The names and classes gathered so far are checked after every value. An item is therefore
      // made as soon as both a class and a name are known, whatever order the attributes arrive
      // in.
      for (ULONG i = 0; values.get() != nullptr && values.get()[i] != nullptr; ++i) {
        const char* value = values.get()[i];
        if (EqualsIgnoreCase(type, folderAttribute)) {
          folderName = value;
          if (sameAttributes) fileName = value;
        } else if (EqualsIgnoreCase(type, fileAttribute)) {
          fileName = value;
        } else if (EqualsIgnoreCase(type, kObjectClass)) {
          if (EqualsIgnoreCase(value, folderClass)) folderSeen = true;
          if (EqualsIgnoreCase(value, fileClass)) fileSeen = true;
        }
        // Folder is tested first, so an entry that carries both classes and a folder name becomes
        // a folder.
        if (folderSeen && !folderName.empty()) {
          // A failed allocation leaves item null, and scanning goes on.
          item.reset(new (std::nothrow)
                         CLDAPItem(childName(folderAttribute, folderName), 1));
        } else if (fileSeen && !fileName.empty()) {
          item.reset(new (std::nothrow) CLDAPItem(childName(fileAttribute, fileName), 0));
        }
        if (item != nullptr) break;
      }
    }
    // Ownership passes to items only when Add succeeds. Otherwise item deletes the object at the
    // end of the iteration.
    if (item != nullptr && items->Add(item.get(), FALSE)) item.release();
  }
  return count;
}

int CLDAPDirectory::ListChildrenConnected(const std::string& folderDn, CLDAPItems* items,
                                          const std::string* displayPrefix) {
  // Emptied first, so a failed connection also leaves the list empty.
  if (items != nullptr) items->RemoveAll();
  // A null errorText keeps connection failures silent. Unlike ListChildren, this returns the
  // number of items added, not the number of entries found.
  OperationSession session(this, TRUE, nullptr);
  if (!session.ok()) return 0;
  ListChildren(folderDn, items, displayPrefix);
  return items == nullptr ? 0 : items->GetCount();
}

// ---------------------------------------------------------------------------
// Existence and folders

ULONG CLDAPDirectory::SearchEntry(const std::string& dn) {
  if (!ApiReady()) return kLDAPParamError;
  // Scope base and no attributes: an existence test must not depend on the
  // size of the subtree below the entry (size limits, large contents).
  PCHAR noAttributes[] = {const_cast<PCHAR>(kNoAttributes), nullptr};
  ScopedLDAPMessage result(api_);
  // Only the result code is wanted. ScopedLDAPMessage frees the result on return.
  return api_.ldap_search_sA(session_.get(), Text(dn), LDAP_SCOPE_BASE,
                             Text(searchFilter_), noAttributes, 0, result.out());
}

BOOL CLDAPDirectory::Exists(const std::string& dn, std::string* errorText) {
  const ULONG code = SearchEntry(dn);
  // Only a DN syntax error is reported. A missing entry or any other failure just gives FALSE and
  // leaves errorText alone.
  if (code == LDAP_INVALID_DN_SYNTAX) ReportError(code, FALSE, errorText);
  return code == LDAP_SUCCESS ? TRUE : FALSE;
}

BOOL CLDAPDirectory::CreateFolder(const std::string& dn, const std::string& name,
                                  std::string* errorText) {
  // A folder that already exists counts as created.
  if (Exists(dn, errorText)) return TRUE;
  if (!ApiReady()) return FALSE;
  LDAPTextMod naming(FolderAttributeName(), name);
  LDAPTextMod objectClass(kObjectClass, FolderObjectClass());
  LDAPModA* mods[] = {&naming.mod, &objectClass.mod, nullptr};
  const ULONG code = api_.ldap_add_sA(session_.get(), Text(dn), mods);
  // Success is reported too. A code of 0 is recorded without changing errorText.
  ReportError(code, FALSE, errorText);
  return code == LDAP_SUCCESS ? TRUE : FALSE;
}

BOOL CLDAPDirectory::CreateFolderUnder(const std::string& pathText, std::string* parentDn,
                                       std::string* errorText, BOOL update) {
  if (parentDn == nullptr) return FALSE;
  const std::string name = FileNameOf(StripTrailingBackslash(pathText));
  // With update set, *parentDn moves to the new DN even if the add then fails.
  const std::string dn = FolderAttributeName() + "=" + name + "," + *parentDn;
  if (update) *parentDn = dn;
  return CreateFolder(dn, name, errorText);
}

BOOL CLDAPDirectory::EnsureAncestors(const std::string& dn, BOOL manageSession,
                                     std::string* errorText) {
  // An empty DN fails before any connection is made.
  if (dn.empty()) return FailWith(kLDAPParamError, errorText);
  OperationSession session(this, manageSession, errorText);
  if (!session.ok()) return FALSE;
  std::vector<std::string> rdns;
  if (!ExplodeDN(dn, &rdns)) return FailWith(kLDAPParamError, errorText);

  // Walk up until an existing ancestor; the candidates missing on the way are
  // created afterwards from the root down.
  const std::size_t baseDepth = BaseDepth(rdns);
  BOOL result = FALSE;
  std::vector<std::string> missing;
  // A folder DN is itself the first candidate. For any other DN its first RDN is skipped, so only
  // its ancestors are checked.
  for (std::size_t index = IsFolderDN(dn) ? 0 : 1;; ++index) {
    std::string candidate;
    // Example: for rdns {CN=f.txt, CN=b, O=x} of a file, the candidates are "CN=b,O=x", then
    // "O=x", then the empty text that ends the walk.
    for (std::size_t i = index; i < rdns.size(); ++i)
      candidate += (i == index ? "" : ",") + rdns[i];
    // The RDNs ran out without an existing ancestor, so result stays FALSE.
    if (candidate.empty()) break;
    const ULONG code = SearchEntry(candidate);
    if (code == LDAP_SUCCESS) {
      result = TRUE;
      break;
    }
    if (code == LDAP_INVALID_DN_SYNTAX) {
      // Nothing below a DN the server cannot read can be created.
      return FailWith(code, errorText);
    }
    // The candidate is the base or lies above it. Example: with base "O=x" (depth 1) and three
    // RDNs, index 2 leaves 1 RDN, and 1 <= 1.
    if (code == LDAP_NO_SUCH_OBJECT && rdns.size() - index <= baseDepth) {
      // The base is the administrator's to create, with the object class and
      // access rules of the site; a folder made in its place would hide a
      // mistyped path.
      ReportError(code, FALSE, nullptr);
      if (errorText != nullptr) {
        *errorText = GetErrorText() + "Reason: the base entry " + baseDn_ +
                     " does not exist and must be created first.\r\n";
      }
      return FALSE;
    }
    // Any other failure of the search also marks the candidate as one to create.
    missing.push_back(std::move(candidate));
  }

  // Created from the root down, so each add finds its parent already in place.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::string name;
    DWORD folder = 0;
    if (!ParseDN(*it, &name, &folder)) return FailWith(LDAP_INVALID_DN_SYNTAX, errorText);
    // The error finally recorded is kLDAPParamError, not the add's own code.
    if (!CreateFolder(*it, name, nullptr)) return FailWith(kLDAPParamError, errorText);
  }
  // TRUE only when an existing ancestor was found and every missing folder below it was created.
  return result;
}

// Counts the RDNs of the base when the DN ends with them, comparing each RDN without case.
// Example: base "O=x" with rdns {CN=a, CN=b, o=X} gives offset 2 and depth 1. It is 0 when there
// is no base, the base cannot be exploded, the base is longer, or any RDN differs.
std::size_t CLDAPDirectory::BaseDepth(const std::vector<std::string>& rdns) {
  std::vector<std::string> base;
  if (baseDn_.empty() || !ExplodeDN(baseDn_, &base) || base.size() > rdns.size())
    return 0;
  const std::size_t offset = rdns.size() - base.size();
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (!EqualsIgnoreCase(base[i], rdns[offset + i])) return 0;
  }
  return base.size();
}

}  // namespace kova
