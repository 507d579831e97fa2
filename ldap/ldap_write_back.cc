// The write-back of loaded copies that keeps what other writers stored since the
// fetch: the modify asserts the entry's change stamp, and when the assertion no
// longer holds the copy is merged onto the stored file and stored again.
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "files/profile_merge.h"
#include "ldap/ldap_directory.h"
#include "ldap/ldap_local_file.h"
#include "ldap/ldap_resources.h"

namespace kova {
namespace {

// RFC 4528: the server performs the operation only while the filter holds.
constexpr char kAssertionControlOid[] = "1.3.6.1.1.12";
// RFC 4527: the server returns the named attributes of the entry as the
// operation left it.
constexpr char kPostReadControlOid[] = "1.3.6.1.1.13.2";
constexpr unsigned char kBerOctetString = 0x04;
constexpr unsigned char kBerSequence = 0x30;
constexpr unsigned char kBerSet = 0x31;
constexpr unsigned char kBerSearchResultEntry = 0x64;
// Each round stores after a merge; a file that others store faster than that
// for this many rounds is given up on (the copy is kept).
constexpr int kMaxWriteBackRounds = 16;

void AppendBer(unsigned char tag, const std::string& contents, std::string* out) {
  out->push_back(static_cast<char>(tag));
  std::size_t length = contents.size();
  if (length < 0x80) {
    out->push_back(static_cast<char>(length));
  } else {
    std::string bytes;
    for (; length != 0; length >>= 8)
      bytes.insert(bytes.begin(), static_cast<char>(length & 0xFF));
    out->push_back(static_cast<char>(0x80 | bytes.size()));
    *out += bytes;
  }
  *out += contents;
}

// The BER form of the filter (attribute=value): an equalityMatch, [3].
std::string EqualityFilter(const std::string& attribute, const std::string& value) {
  std::string assertion;
  AppendBer(0x04, attribute, &assertion);
  AppendBer(0x04, value, &assertion);
  std::string filter;
  AppendBer(0xA3, assertion, &filter);
  return filter;
}

// The post-read control's request: the stamp attributes, in the order they
// are preferred.
std::string PostReadRequest() {
  std::string names;
  for (const char* name : {kEntryCSNAttribute, kModifyTimestampAttribute})
    AppendBer(kBerOctetString, name, &names);
  std::string request;
  AppendBer(kBerSequence, names, &request);
  return request;
}

// The elements of one BER encoding, in turn. Definite lengths only, as LDAP
// sends; anything else, or an element running past the end, ends the walk.
class BerElements {
 public:
  explicit BerElements(std::string_view bytes) : rest_(bytes) {}

  bool Next(unsigned char* tag, std::string_view* contents) {
    if (rest_.size() < 2) return false;
    *tag = static_cast<unsigned char>(rest_[0]);
    std::size_t at = 2;
    std::size_t length = static_cast<unsigned char>(rest_[1]);
    if ((length & 0x80) != 0) {
      const std::size_t octets = length & 0x7F;
      if (octets == 0 || octets > 4 || rest_.size() - at < octets) return false;
      length = 0;
      for (std::size_t i = 0; i < octets; ++i)
        length = (length << 8) | static_cast<unsigned char>(rest_[at++]);
    }
    if (rest_.size() - at < length) return false;
    *contents = rest_.substr(at, length);
    rest_.remove_prefix(at + length);
    return true;
  }

 private:
  std::string_view rest_;
};

// The value of `attribute` in a post-read control's entry (a SearchResultEntry);
// FALSE when the entry has none or is malformed.
bool PostReadValue(std::string_view response, const char* attribute, std::string* value) {
  unsigned char tag = 0;
  std::string_view entry, dn, attributes;
  BerElements top(response);
  if (!top.Next(&tag, &entry) || tag != kBerSearchResultEntry) return false;
  BerElements fields(entry);
  if (!fields.Next(&tag, &dn) || tag != kBerOctetString ||
      !fields.Next(&tag, &attributes) || tag != kBerSequence)
    return false;
  BerElements list(attributes);
  for (std::string_view one; list.Next(&tag, &one);) {
    std::string_view type, values, first;
    BerElements parts(one);
    if (tag != kBerSequence || !parts.Next(&tag, &type) || tag != kBerOctetString ||
        !parts.Next(&tag, &values) || tag != kBerSet)
      return false;
    if (!EqualsIgnoreCase(type, attribute)) continue;
    BerElements members(values);
    if (!members.Next(&tag, &first) || tag != kBerOctetString) return false;
    value->assign(first);
    return true;
  }
  return false;
}

}  // namespace

void CLDAPDirectory::ReadChangeStamp(LDAPMessage* entry, ChangeStamp* stamp) {
  // entryCSN changes with every modification, modifyTimestamp only once a
  // second: two stores within one second pass for one with the latter.
  for (const char* name : {kEntryCSNAttribute, kModifyTimestampAttribute}) {
    ScopedLDAPBinaryValues values(
        api_, api_.ldap_get_values_lenA(session_.get(), entry, const_cast<PCHAR>(name)));
    if (values.get() == nullptr || values.get()[0] == nullptr) continue;
    stamp->attribute = name;
    stamp->value.assign(values.get()[0]->bv_val, values.get()[0]->bv_len);
    return;
  }
}

void CLDAPDirectory::RememberFetchedCopy(const std::string& localPath, std::string base,
                                         BOOL stored, ChangeStamp stamp) {
  try {
    FetchedCopy& copy = fetched_[localPath];
    copy.base = std::move(base);
    copy.stored = stored;
    copy.stamp = std::move(stamp);
  } catch (const std::bad_alloc&) {
    // Without the record the copy is stored whole, as a plain upload.
    fetched_.erase(localPath);
  }
}

ULONG CLDAPDirectory::ReplaceContentsIfUnchanged(const std::string& dn,
                                                 const std::string& bytes,
                                                 const FetchedCopy& copy,
                                                 ChangeStamp* newStamp) {
  *newStamp = ChangeStamp{};
  if (!ApiReady()) return kLDAPParamError;
  // A server that keeps no stamp cannot tell a change: the store is plain.
  if (copy.stamp.attribute.empty()) return ReplaceContents(dn, bytes);
  std::string attribute = copy.stamp.attribute;
  std::string value = copy.stamp.value;
  if (assertionUnsupported_) {
    // Another writer may still store between the compare and the modify.
    berval data{static_cast<ULONG>(value.size()), value.data()};
    const ULONG compared =
        api_.ldap_compare_ext_sA(session_.get(), const_cast<PCHAR>(dn.c_str()),
                                 attribute.data(), nullptr, &data, nullptr, nullptr);
    if (compared == LDAP_COMPARE_FALSE) return kLDAPAssertionFailed;
    if (compared != LDAP_COMPARE_TRUE) return compared;
    return ReplaceContents(dn, bytes);
  }
  // The store happens only while the entry still holds the fetched stamp.
  LDAPRequestControl assertion(kAssertionControlOid, EqualityFilter(attribute, value),
                               TRUE);
  ContentsMod contents(LDAP_MOD_REPLACE, FileContentsAttributeName(), bytes);
  LDAPModA* mods[] = {&contents.mod, nullptr};
  // Without the means to read the answer's controls the modify waits for its
  // result alone, and the entry's new stamp is left to a fetch.
  if (api_.ldap_parse_resultA == nullptr || api_.ldap_controls_freeA == nullptr) {
    PLDAPControlA controls[] = {&assertion.control, nullptr};
    return api_.ldap_modify_ext_sA(session_.get(), const_cast<PCHAR>(dn.c_str()), mods,
                                   controls, nullptr);
  }
  // Not critical: a server without the control stores all the same.
  LDAPRequestControl postRead(kPostReadControlOid, PostReadRequest(), FALSE);
  PLDAPControlA controls[] = {&assertion.control, &postRead.control, nullptr};
  return ModifyReadingStamp(dn, mods, controls, newStamp);
}

ULONG CLDAPDirectory::ModifyReadingStamp(const std::string& dn, LDAPModA** mods,
                                         PLDAPControlA* controls, ChangeStamp* stamp) {
  ULONG number = 0;
  const ULONG sent = api_.ldap_modify_extA(session_.get(), const_cast<PCHAR>(dn.c_str()),
                                           mods, controls, nullptr, &number);
  if (sent != LDAP_SUCCESS) return sent;
  ScopedLDAPMessage answer(api_);
  const ULONG type =
      api_.ldap_result(session_.get(), number, LDAP_MSG_ALL, nullptr, answer.out());
  if (type == 0 || type == static_cast<ULONG>(-1)) {
    const ULONG error = api_.LdapGetLastError();
    return error != LDAP_SUCCESS ? error : static_cast<ULONG>(LDAP_LOCAL_ERROR);
  }
  ULONG code = LDAP_LOCAL_ERROR;
  PLDAPControlA* responses = nullptr;
  const ULONG parsed = api_.ldap_parse_resultA(
      session_.get(), answer.get(), &code, nullptr, nullptr, nullptr, &responses, FALSE);
  if (parsed != LDAP_SUCCESS) return parsed;
  for (ULONG i = 0;
       code == LDAP_SUCCESS && responses != nullptr && responses[i] != nullptr; ++i) {
    const LDAPControlA& response = *responses[i];
    if (response.ldctl_oid == nullptr ||
        std::string_view(response.ldctl_oid) != kPostReadControlOid ||
        response.ldctl_value.bv_val == nullptr)
      continue;
    const std::string_view entry(response.ldctl_value.bv_val,
                                 response.ldctl_value.bv_len);
    for (const char* name : {kEntryCSNAttribute, kModifyTimestampAttribute}) {
      if (!PostReadValue(entry, name, &stamp->value)) continue;
      stamp->attribute = name;
      break;
    }
  }
  if (responses != nullptr) api_.ldap_controls_freeA(responses);
  return code;
}

BOOL CLDAPDirectory::WriteBackMerging(const std::string& dn, const std::string& localPath,
                                      FetchedCopy* copy, std::string* errorText) {
  OperationSession session(this, TRUE, errorText);
  if (!session.ok()) return FALSE;
  std::string mine;
  if (!ReadLocalFile(localPath, &mine))
    return ExplainLocalFileFailure(localPath, errorText);
  std::string name;
  DWORD folder = 0;
  if (!ParseDN(dn, &name, &folder) || folder == 1)
    return FailWith(LDAP_INVALID_DN_SYNTAX, errorText);
  try {
    for (int round = 0; round < kMaxWriteBackRounds; ++round) {
      ULONG code = LDAP_SUCCESS;
      ChangeStamp stored;
      if (copy->stored) {
        code = ReplaceContentsIfUnchanged(dn, mine, *copy, &stored);
        if (code == LDAP_UNAVAILABLE_CRIT_EXTENSION && !assertionUnsupported_) {
          assertionUnsupported_ = TRUE;
          code = ReplaceContentsIfUnchanged(dn, mine, *copy, &stored);
        }
      } else if (!EnsureAncestorsToStore(dn, errorText)) {
        return FALSE;
      } else {
        code = AddFileEntry(dn, name, mine);
      }
      if (code == LDAP_SUCCESS) {
        copy->base = std::move(mine);
        copy->stored = TRUE;
        copy->stamp = std::move(stored);
        return TRUE;
      }
      if (code == LDAP_NO_SUCH_OBJECT && copy->stored) {
        // Deleted since the fetch: the copy is stored anew as a new file.
        copy->stored = FALSE;
        copy->base.clear();
        continue;
      }
      if (code != kLDAPAssertionFailed && code != LDAP_ALREADY_EXISTS) {
        ReportError(code, FALSE, errorText);
        if (code == LDAP_SERVER_DOWN) ExplainClosedConnection(mine.size(), errorText);
        return FALSE;
      }
      // Another writer stored the file since it was fetched: take over what
      // they stored and apply this copy's changes onto it.
      std::string theirs;
      ChangeStamp stamp;
      ULONG readCode = LDAP_SUCCESS;
      if (!ReadContents(dn, &theirs, &readCode, &stamp)) {
        if (readCode == LDAP_NO_SUCH_OBJECT) {
          copy->stored = FALSE;
          copy->base.clear();
          continue;
        }
        return FailWith(readCode, errorText);
      }
      std::string merged = MergeProfiles(copy->base, mine, theirs);
      // The merge is the session's copy from now on, for a later attempt too;
      // a copy that cannot take it keeps its old base with its old contents.
      if (!WriteLocalFile(localPath, merged, FILE_ATTRIBUTE_TEMPORARY))
        return ExplainLocalFileFailure(localPath, errorText);
      mine = std::move(merged);
      copy->base = std::move(theirs);
      copy->stored = TRUE;
      copy->stamp = std::move(stamp);
    }
  } catch (const std::bad_alloc&) {
    return FailWith(LDAP_NO_MEMORY, errorText);
  }
  ReportError(kLDAPAssertionFailed, FALSE, errorText);
  if (errorText != nullptr) {
    *errorText += "Other writers stored the file each time its changes were merged (" +
                  std::to_string(kMaxWriteBackRounds) + " attempts).\r\n";
  }
  return FALSE;
}

}  // namespace kova
