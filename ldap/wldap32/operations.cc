// Directory operations in their asynchronous, synchronous and extended forms, and
// the results of asynchronous calls.
#include <cstdlib>
#include <cstring>

#include "ldap/wldap32/wldap_internal.h"

namespace kova::wldap {
namespace {

// A request is sent by `send(msgid)`; the three shapes of entry point wait for it
// (synchronous), return its number (asynchronous) or store it (extended).
template <typename Send>
ULONG RunSync(SessionBox* s, Send&& send) {
  // The send's result code and the message number go to AwaitCompletion together, so a failed send
  // reaches it as well as a sent one; msgid starts at 0 so its value is defined when send fails
  // before writing it.
  int msgid = 0;
  int rc = send(&msgid);
  return AwaitCompletion(s, rc, msgid);
}

template <typename Send>
ULONG RunAsync(SessionBox* s, Send&& send) {
  // As RunSync, but MessageNumber turns the code and number into what an asynchronous entry point
  // returns instead of waiting for the result.
  int msgid = 0;
  int rc = send(&msgid);
  return MessageNumber(s, rc, msgid);
}

template <typename Send>
ULONG RunExt(SessionBox* s, ULONG* number, Send&& send) {
  // Checked before send runs, so a null place means no request goes to the server and nothing is
  // left outstanding that would need abandoning.
  if (number == nullptr) return Fail(s, LDAP_PARAM_ERROR);
  int msgid = 0;
  int rc = send(&msgid);
  // A failed send returns its own code and leaves *number untouched.
  if (rc != 0) return Fail(s, static_cast<ULONG>(rc));
  *number = static_cast<ULONG>(msgid);
  // The number is also kept as the session's ld_msgid, as SearchSync does for its search.
  s->pub.ld_msgid = *number;
  return Finish(s, LDAP_SUCCESS);
}

// Which of the two result-code forms a call is: the synchronous one (no value)
// waits; the extended one stores the message number where the caller says, and a
// null place is refused only once the other arguments have passed.
using Answer = std::optional<ULONG*>;
// kWait selects RunSync; any ULONG*, even a null one, selects RunExt, because an optional that
// holds a null pointer still has a value.
constexpr Answer kWait = std::nullopt;

template <typename Send>
ULONG RunSyncOrExt(SessionBox* s, Answer answer, Send&& send) {
  // Example: ldap_modify_extA with a null MessageNumber still reaches RunExt, which refuses it
  // with LDAP_PARAM_ERROR only after PrepareMods has accepted dn, controls and mods.
  if (!answer) return RunSync(s, send);
  return RunExt(s, *answer, send);
}

// The session and the controls of a call, or the failure to report.
struct Call {
  // Null when ld is not a session; the failure is then passed to Fail with a null session.
  SessionBox* session = nullptr;
  ol::Controls server;
  ol::Controls client;
  // Callers test this before using session, since a failure may come with a null session.
  ULONG error = LDAP_SUCCESS;
};

// dn must be non-null even where the call has none: ldap_search_extA passes "" only to have the
// session checked and the controls converted.
Call Prepare(LDAP* ld, const char* dn, PLDAPControlA* server = nullptr,
             PLDAPControlA* client = nullptr) {
  Call call;
  call.session = ToSession(ld);
  // The || chain stops at the first failure, so with a null session or dn no control is converted.
  if (call.session == nullptr || dn == nullptr || !ToControls(server, &call.server) ||
      !ToControls(client, &call.client))
    call.error = LDAP_PARAM_ERROR;
  return call;
}

bool MakeSearch(SessionBox* s, const char* base, ULONG scope, const char* filter,
                char** attrs, ULONG attrsonly, ol::SearchRequest* request) {
  // scope is unsigned, so this one comparison refuses every value above LDAP_SCOPE_SUBTREE,
  // negatives cast by the caller included.
  if (scope > LDAP_SCOPE_SUBTREE) return false;
  request->base = base != nullptr ? base : "";
  request->scope = static_cast<int>(scope);
  // A null or empty filter becomes (objectClass=*), which every entry matches, so a search without
  // a filter lists everything in its scope.
  request->filter = filter != nullptr && *filter != '\0' ? filter : "(objectClass=*)";
  request->attributes = ToAttributeList(attrs);
  request->attributes_only = attrsonly != 0;
  // The session's limits fill the request here; ldap_search_extA overwrites both with the call's
  // own TimeLimit and SizeLimit afterwards.
  request->time_limit = static_cast<int>(s->pub.ld_timelimit);
  request->size_limit = static_cast<int>(s->pub.ld_sizelimit);
  // SearchRequest has no dereferencing field, so ld_deref is set on the OpenLDAP session before
  // each search; if that fails, the caller reports the whole search as LDAP_PARAM_ERROR.
  return ol::SetIntOption(s->state->raw, ol::IntOption::kDeref,
                          static_cast<int>(s->pub.ld_deref)) == 0;
}

ULONG SearchSync(LDAP* ld, const char* base, ULONG scope, const char* filter,
                 char** attrs, ULONG attrsonly, const l_timeval* timeout,
                 LDAPMessage** res) {
  // Cleared before any check, so after any failure below, a null session included, the caller
  // never reads a stale pointer.
  if (res != nullptr) *res = nullptr;
  SessionBox* s = ToSession(ld);
  ol::SearchRequest request;
  std::optional<ol::Timeout> wait;
  if (s == nullptr || res == nullptr || !ToTimeout(timeout, &wait) ||
      !MakeSearch(s, base, scope, filter, attrs, attrsonly, &request))
    return Fail(s, LDAP_PARAM_ERROR);
  int msgid = 0;
  // A send failure is reported at once; only a sent request updates ld_msgid and reaches
  // AwaitResult, which fills *res.
  if (int rc = ol::Search(s->state->raw, request, &msgid); rc != 0)
    return Fail(s, static_cast<ULONG>(rc));
  s->pub.ld_msgid = static_cast<ULONG>(msgid);
  return AwaitResult(s, msgid, wait, res);
}

// Add and modify: a DN and a list of modifications.
using ModsRequest = int (*)(ol::Session*, const std::string&, const std::vector<ol::Mod>&,
                            const ol::Controls&, const ol::Controls&, int*);

// The checked arguments of a modifications call, or false after recording the
// failure.
bool PrepareMods(LDAP* ld, const char* dn, LDAPModA* mods[], PLDAPControlA* server,
                 PLDAPControlA* client, Call* call, std::vector<ol::Mod>* list) {
  *call = Prepare(ld, dn, server, client);
  // ToMods runs only after Prepare succeeded, so the mods are not converted when the session, dn
  // or a control is already bad.
  if (call->error == LDAP_SUCCESS && !ToMods(mods, list)) call->error = LDAP_PARAM_ERROR;
  if (call->error == LDAP_SUCCESS) return true;
  // The failure is recorded here, so Mods and ModsAsync only choose what to return: the code or
  // kNoMessage.
  Fail(call->session, call->error);
  return false;
}

ULONG Mods(LDAP* ld, const char* dn, LDAPModA* mods[], PLDAPControlA* server,
           PLDAPControlA* client, Answer answer, ModsRequest request) {
  // Guarded's first argument is this form's failure value: a result code here, kNoMessage in the
  // asynchronous forms.
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    Call call;
    std::vector<ol::Mod> list;
    if (!PrepareMods(ld, dn, mods, server, client, &call, &list)) return call.error;
    return RunSyncOrExt(call.session, answer, [&](int* id) {
      // list borrows its values from mods, so mods must stay valid until request returns, which
      // happens within this call.
      return request(call.session->state->raw, dn, list, call.server, call.client, id);
    });
  });
}

ULONG ModsAsync(LDAP* ld, const char* dn, LDAPModA* mods[], ModsRequest request) {
  // The old asynchronous add and modify take no controls: null arrays go through Prepare and empty
  // control lists reach the request.
  return Guarded<ULONG>(kNoMessage, [&] {
    Call call;
    std::vector<ol::Mod> list;
    if (!PrepareMods(ld, dn, mods, nullptr, nullptr, &call, &list)) return kNoMessage;
    return RunAsync(call.session, [&](int* id) {
      return request(call.session->state->raw, dn, list, {}, {}, id);
    });
  });
}

// Rename, compare and delete in their synchronous and extended forms.
ULONG Rename(LDAP* ld, const char* dn, const char* new_rdn, const char* new_parent,
             INT delete_old_rdn, PLDAPControlA* server, PLDAPControlA* client,
             Answer answer) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    Call call = Prepare(ld, dn, server, client);
    // Every failure here, a null session or new_rdn included, is reported as LDAP_PARAM_ERROR.
    if (call.error != LDAP_SUCCESS || new_rdn == nullptr)
      return Fail(call.session, LDAP_PARAM_ERROR);
    std::optional<std::string> parent;
    // A null new_parent keeps the entry under its parent; any other string, even an empty one, is
    // passed on as the new parent.
    if (new_parent != nullptr) parent = new_parent;
    return RunSyncOrExt(call.session, answer, [&](int* id) {
      return ol::Rename(call.session->state->raw, dn, new_rdn, parent,
                        delete_old_rdn != 0, call.server, call.client, id);
    });
  });
}

// The compare value: Data when given, else the text.
bool CompareValue(const char* text, const berval* data, std::string_view* out) {
  // Data wins when given: text is then ignored even if non-null, so values containing NUL bytes
  // can be compared.
  if (data != nullptr) {
    // A zero-length value may have a null pointer, a non-empty one may not. Example: {bv_len 0,
    // bv_val null} gives an empty view; {bv_len 3, bv_val null} is refused.
    if (data->bv_len != 0 && data->bv_val == nullptr) return false;
    *out = std::string_view(data->bv_len ? data->bv_val : "", data->bv_len);
    return true;
  }
  // Without Data the text is required; its view ends at the first NUL.
  if (text == nullptr) return false;
  *out = text;
  return true;
}

ULONG Compare(LDAP* ld, const char* dn, const char* attr, const char* text,
              const berval* data, PLDAPControlA* server, PLDAPControlA* client,
              Answer answer) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    Call call = Prepare(ld, dn, server, client);
    std::string_view value;
    // attr and the value are checked only after Prepare; any failure is LDAP_PARAM_ERROR.
    if (call.error != LDAP_SUCCESS || attr == nullptr ||
        !CompareValue(text, data, &value))
      return Fail(call.session, LDAP_PARAM_ERROR);
    return RunSyncOrExt(call.session, answer, [&](int* id) {
      return ol::Compare(call.session->state->raw, dn, attr, value, call.server,
                         call.client, id);
    });
  });
}

ULONG Delete(LDAP* ld, const char* dn, PLDAPControlA* server, PLDAPControlA* client,
             Answer answer) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    Call call = Prepare(ld, dn, server, client);
    // Prepare records only LDAP_PARAM_ERROR, so this reports the same code Rename and Compare do.
    if (call.error != LDAP_SUCCESS) return Fail(call.session, call.error);
    return RunSyncOrExt(call.session, answer, [&](int* id) {
      return ol::Delete(call.session->state->raw, dn, call.server, call.client, id);
    });
  });
}

// One block: the null-terminated pointer array, the controls, then each
// control's OID and value (NUL-terminated); ldap_controls_freeA frees it whole.
PLDAPControlA* MakeControlArray(const ol::Controls& controls) {
  // Example: two controls with 3-character OIDs, the second with a 2-byte value, take 3 pointers,
  // 2 LDAPControlA and 4 + 4 + 3 = 11 bytes of text.
  std::size_t size = (controls.size() + 1) * sizeof(PLDAPControlA) +
                     controls.size() * sizeof(LDAPControlA);
  for (const ol::Control& c : controls)
    size += c.oid.size() + 1 + (c.value ? c.value->size() + 1 : 0);
  char* block = static_cast<char*>(std::malloc(size));
  // Thrown rather than returning null: ldap_parse_resultA stores the array without a null check.
  if (block == nullptr) throw std::bad_alloc();
  auto* pointers = reinterpret_cast<PLDAPControlA*>(block);
  auto* items = reinterpret_cast<LDAPControlA*>(pointers + controls.size() + 1);
  // The text part is filled in the same order the size sum counted it, so text ends exactly at the
  // block's end.
  char* text = reinterpret_cast<char*>(items + controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ol::Control& c = controls[i];
    LDAPControlA& item = items[i];
    // Zeroed first, so a control without a value keeps an empty ldctl_value.
    item = LDAPControlA{};
    item.ldctl_oid = text;
    std::memcpy(text, c.oid.c_str(), c.oid.size() + 1);
    text += c.oid.size() + 1;
    if (c.value) {
      item.ldctl_value.bv_len = static_cast<ULONG>(c.value->size());
      item.ldctl_value.bv_val = text;
      std::memcpy(text, c.value->data(), c.value->size());
      // A NUL follows the value although bv_len excludes it, so the value can also be read as a C
      // string.
      text[c.value->size()] = '\0';
      text += c.value->size() + 1;
    }
    item.ldctl_iscritical = c.critical ? 1 : 0;
    pointers[i] = &item;
  }
  // The null entry ends the array; the array's first pointer is also the block's start, which is
  // what ldap_controls_freeA frees.
  pointers[controls.size()] = nullptr;
  return pointers;
}

}  // namespace
}  // namespace kova::wldap

namespace wl = kova::wldap;
using wl::Fail;
using wl::Guarded;
using wl::kNoMessage;

// Searches. The session's ld_timelimit, ld_sizelimit and ld_deref apply
// (LdapServerTest.SizeLimitsComeFromTheSessionOrTheCall).
ULONG ldap_search_sA(LDAP* ld, PCHAR base, ULONG scope, PCHAR filter, PZPSTR attrs,
                     ULONG attrsonly, LDAPMessage** res) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    // No time-out: the wait has whatever bound ToTimeout gives a missing one.
    return wl::SearchSync(ld, base, scope, filter, attrs, attrsonly, nullptr, res);
  });
}

// As ldap_search_sA; timeout bounds the wait for the complete result.
ULONG ldap_search_stA(LDAP* ld, const PCHAR base, ULONG scope, const PCHAR filter,
                      PCHAR attrs[], ULONG attrsonly, struct l_timeval* timeout,
                      LDAPMessage** res) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    return wl::SearchSync(ld, base, scope, filter, attrs, attrsonly, timeout, res);
  });
}

ULONG ldap_searchA(LDAP* ld, const PCHAR base, ULONG scope, const PCHAR filter,
                   PCHAR attrs[], ULONG attrsonly) {
  return Guarded<ULONG>(kNoMessage, [&] {
    wl::SessionBox* s = wl::ToSession(ld);
    wl::ol::SearchRequest request;
    if (s == nullptr ||
        !wl::MakeSearch(s, base, scope, filter, attrs, attrsonly, &request)) {
      // Asynchronous forms record the failure through Fail but return kNoMessage, not the code.
      Fail(s, LDAP_PARAM_ERROR);
      return kNoMessage;
    }
    return wl::RunAsync(
        s, [&](int* id) { return wl::ol::Search(s->state->raw, request, id); });
  });
}

ULONG ldap_search_extA(LDAP* ld, const PCHAR base, ULONG scope, const PCHAR filter,
                       PCHAR attrs[], ULONG attrsonly, PLDAPControlA* ServerControls,
                       PLDAPControlA* ClientControls, ULONG TimeLimit, ULONG SizeLimit,
                       ULONG* MessageNumber) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    // The empty dn only satisfies Prepare; the base is handled by MakeSearch, which turns a null
    // base into the root.
    wl::Call call = wl::Prepare(ld, "", ServerControls, ClientControls);
    wl::ol::SearchRequest request;
    if (call.error != LDAP_SUCCESS ||
        !wl::MakeSearch(call.session, base, scope, filter, attrs, attrsonly, &request))
      return Fail(call.session, LDAP_PARAM_ERROR);
    request.server = call.server;
    request.client = call.client;
    // The call's limits replace the session's ones copied by MakeSearch; a time limit of 0 sends
    // none.
    request.time_limit = static_cast<int>(TimeLimit);
    request.size_limit = static_cast<int>(SizeLimit);
    return wl::RunExt(call.session, MessageNumber, [&](int* id) {
      return wl::ol::Search(call.session->state->raw, request, id);
    });
  });
}

// A syntax check of the filter text; no server is involved (LdapFilterTest).
ULONG ldap_check_filterA(LDAP* ld, PCHAR SearchFilter) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    wl::SessionBox* s = wl::ToSession(ld);
    if (s == nullptr || SearchFilter == nullptr) return Fail(s, LDAP_PARAM_ERROR);
    // A bad filter is reported as LDAP_FILTER_ERROR, distinct from the LDAP_PARAM_ERROR of a null
    // argument.
    return wl::Finish(s,
                      wl::IsValidFilter(SearchFilter) ? LDAP_SUCCESS : LDAP_FILTER_ERROR);
  });
}

// Modify: text values or, with LDAP_MOD_BVALUES, counted values
// (LdapServerTest.ModifyReplacesAddsAndDeletesBinaryValues).
ULONG ldap_modify_sA(LDAP* ld, PCHAR dn, LDAPModA* mods[]) {
  // The synchronous form with no controls; ldap_modify_ext_sA differs only in passing the caller's
  // controls.
  return wl::Mods(ld, dn, mods, nullptr, nullptr, wl::kWait, wl::ol::Modify);
}

ULONG ldap_modify_ext_sA(LDAP* ld, const PCHAR dn, LDAPModA* mods[],
                         PLDAPControlA* ServerControls, PLDAPControlA* ClientControls) {
  return wl::Mods(ld, dn, mods, ServerControls, ClientControls, wl::kWait,
                  wl::ol::Modify);
}

ULONG ldap_modifyA(LDAP* ld, PCHAR dn, LDAPModA* mods[]) {
  // Asynchronous: returns the message number, or kNoMessage on failure.
  return wl::ModsAsync(ld, dn, mods, wl::ol::Modify);
}

ULONG ldap_modify_extA(LDAP* ld, const PCHAR dn, LDAPModA* mods[],
                       PLDAPControlA* ServerControls, PLDAPControlA* ClientControls,
                       ULONG* MessageNumber) {
  return wl::Mods(ld, dn, mods, ServerControls, ClientControls, MessageNumber,
                  wl::ol::Modify);
}

ULONG ldap_add_sA(LDAP* ld, PCHAR dn, LDAPModA* attrs[]) {
  return wl::Mods(ld, dn, attrs, nullptr, nullptr, wl::kWait, wl::ol::Add);
}

ULONG ldap_add_ext_sA(LDAP* ld, const PCHAR dn, LDAPModA* attrs[],
                      PLDAPControlA* ServerControls, PLDAPControlA* ClientControls) {
  return wl::Mods(ld, dn, attrs, ServerControls, ClientControls, wl::kWait, wl::ol::Add);
}

ULONG ldap_addA(LDAP* ld, PCHAR dn, LDAPModA* attrs[]) {
  return wl::ModsAsync(ld, dn, attrs, wl::ol::Add);
}

ULONG ldap_add_extA(LDAP* ld, const PCHAR dn, LDAPModA* attrs[],
                    PLDAPControlA* ServerControls, PLDAPControlA* ClientControls,
                    ULONG* MessageNumber) {
  return wl::Mods(ld, dn, attrs, ServerControls, ClientControls, MessageNumber,
                  wl::ol::Add);
}

// Rename and move; a non-leaf entry moves with its subtree where the server allows
// it (LdapServerTest.RenameMovesLeavesAndFoldersWithTheirChildren).
ULONG ldap_rename_ext_sA(LDAP* ld, const PCHAR dn, const PCHAR NewRDN,
                         const PCHAR NewParent, INT DeleteOldRdn,
                         PLDAPControlA* ServerControls, PLDAPControlA* ClientControls) {
  return wl::Rename(ld, dn, NewRDN, NewParent, DeleteOldRdn, ServerControls,
                    ClientControls, wl::kWait);
}

ULONG ldap_rename_extA(LDAP* ld, const PCHAR dn, const PCHAR NewRDN,
                       const PCHAR NewParent, INT DeleteOldRdn,
                       PLDAPControlA* ServerControls, PLDAPControlA* ClientControls,
                       ULONG* MessageNumber) {
  return wl::Rename(ld, dn, NewRDN, NewParent, DeleteOldRdn, ServerControls,
                    ClientControls, MessageNumber);
}

// The old renames are asynchronous and keep the entry under its parent.
ULONG ldap_modrdn2A(LDAP* ExternalHandle, const PCHAR DistinguishedName,
                    const PCHAR NewDistinguishedName, INT DeleteOldRdn) {
  return Guarded<ULONG>(kNoMessage, [&] {
    wl::Call call = wl::Prepare(ExternalHandle, DistinguishedName);
    if (call.error != LDAP_SUCCESS || NewDistinguishedName == nullptr) {
      Fail(call.session, LDAP_PARAM_ERROR);
      return kNoMessage;
    }
    return wl::RunAsync(call.session, [&](int* id) {
      // std::nullopt keeps the entry under its current parent; NewDistinguishedName is passed as
      // the new RDN.
      return wl::ol::Rename(call.session->state->raw, DistinguishedName,
                            NewDistinguishedName, std::nullopt, DeleteOldRdn != 0, {}, {},
                            id);
    });
  });
}

ULONG ldap_modrdnA(LDAP* ExternalHandle, const PCHAR DistinguishedName,
                   const PCHAR NewDistinguishedName) {
  // The one-argument-shorter form always deletes the old RDN value.
  return ldap_modrdn2A(ExternalHandle, DistinguishedName, NewDistinguishedName, 1);
}

// Compares: the synchronous forms return LDAP_COMPARE_TRUE or _FALSE, which are not
// failures for LdapGetLastError.
ULONG ldap_compare_ext_sA(LDAP* ld, const PCHAR dn, const PCHAR Attr, const PCHAR Value,
                          struct berval* Data, PLDAPControlA* ServerControls,
                          PLDAPControlA* ClientControls) {
  return wl::Compare(ld, dn, Attr, Value, Data, ServerControls, ClientControls,
                     wl::kWait);
}

ULONG ldap_compare_sA(LDAP* ld, const PCHAR dn, const PCHAR attr, PCHAR value) {
  // Text only: with Data null, CompareValue uses value, and a null value is refused.
  return ldap_compare_ext_sA(ld, dn, attr, value, nullptr, nullptr, nullptr);
}

ULONG ldap_compare_extA(LDAP* ld, const PCHAR dn, const PCHAR Attr, const PCHAR Value,
                        struct berval* Data, PLDAPControlA* ServerControls,
                        PLDAPControlA* ClientControls, ULONG* MessageNumber) {
  return wl::Compare(ld, dn, Attr, Value, Data, ServerControls, ClientControls,
                     MessageNumber);
}

ULONG ldap_compareA(LDAP* ld, const PCHAR dn, const PCHAR attr, PCHAR value) {
  return Guarded<ULONG>(kNoMessage, [&] {
    wl::Call call = wl::Prepare(ld, dn);
    std::string_view text;
    if (call.error != LDAP_SUCCESS || attr == nullptr ||
        !wl::CompareValue(value, nullptr, &text)) {
      Fail(call.session, LDAP_PARAM_ERROR);
      return kNoMessage;
    }
    return wl::RunAsync(call.session, [&](int* id) {
      return wl::ol::Compare(call.session->state->raw, dn, attr, text, {}, {}, id);
    });
  });
}

ULONG ldap_delete_ext_sA(LDAP* ld, const PCHAR dn, PLDAPControlA* ServerControls,
                         PLDAPControlA* ClientControls) {
  return wl::Delete(ld, dn, ServerControls, ClientControls, wl::kWait);
}

ULONG ldap_delete_sA(LDAP* ld, const PCHAR dn) {
  return ldap_delete_ext_sA(ld, dn, nullptr, nullptr);
}

ULONG ldap_delete_extA(LDAP* ld, const PCHAR dn, PLDAPControlA* ServerControls,
                       PLDAPControlA* ClientControls, ULONG* MessageNumber) {
  return wl::Delete(ld, dn, ServerControls, ClientControls, MessageNumber);
}

ULONG ldap_deleteA(LDAP* ld, const PCHAR dn) {
  return Guarded<ULONG>(kNoMessage, [&] {
    wl::Call call = wl::Prepare(ld, dn);
    if (call.error != LDAP_SUCCESS) {
      Fail(call.session, call.error);
      return kNoMessage;
    }
    return wl::RunAsync(call.session, [&](int* id) {
      return wl::ol::Delete(call.session->state->raw, dn, {}, {}, id);
    });
  });
}

ULONG ldap_abandon(LDAP* ld, ULONG msgid) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    wl::SessionBox* s = wl::ToSession(ld);
    // No session to record the failure on, so Fail gets null.
    if (s == nullptr) return Fail(nullptr, LDAP_PARAM_ERROR);
    return wl::Finish(
        s, static_cast<ULONG>(wl::ol::Abandon(s->state->raw, static_cast<int>(msgid))));
  });
}

// The type of the first message received, 0 when the time-out expired, (ULONG)-1
// on failure (LdapServerTest.AsynchronousCallsDeliverThroughResult).
ULONG ldap_result(LDAP* ld, ULONG msgid, ULONG all, struct l_timeval* timeout,
                  LDAPMessage** res) {
  return Guarded<ULONG>(kNoMessage, [&] {
    // Cleared before any check, so a failure never leaves a stale pointer in *res.
    if (res != nullptr) *res = nullptr;
    wl::SessionBox* s = wl::ToSession(ld);
    std::optional<wl::ol::Timeout> wait;
    // all is accepted from 0 to LDAP_MSG_RECEIVED; anything larger is a parameter error before any
    // wait.
    if (s == nullptr || res == nullptr || all > LDAP_MSG_RECEIVED ||
        !wl::ToTimeout(timeout, &wait)) {
      Fail(s, LDAP_PARAM_ERROR);
      return kNoMessage;
    }
    wl::ol::Message* raw = nullptr;
    int code = 0;
    int type = wl::ol::WaitResult(s->state->raw, static_cast<int>(msgid),
                                  static_cast<int>(all), wait, &raw, &code);
    // A negative type means WaitResult failed and code holds the reason in platform numbering.
    if (type < 0) {
      Fail(s, static_cast<ULONG>(code));
      return kNoMessage;
    }
    // An expired time-out returns 0, not kNoMessage, so a caller can tell "nothing yet" from
    // failure; LDAP_TIMEOUT still becomes the session's error.
    if (type == 0) {
      wl::Fail(s, LDAP_TIMEOUT);
      return static_cast<ULONG>(0);
    }
    *res = wl::WrapChain(s, raw);
    // Success clears ld_errno directly; *res is set only on this path.
    s->pub.ld_errno = LDAP_SUCCESS;
    return static_cast<ULONG>(type);
  });
}

// Frees a result chain given by its head; an entry of a chain is freed with it.
ULONG ldap_msgfree(LDAPMessage* res) {
  wl::MessageBox* m = wl::ToMessage(res);
  // Anything ToMessage does not recognise, null included, is accepted and nothing is freed.
  if (m == nullptr) return LDAP_SUCCESS;
  // Only the head frees: the whole chain goes with it. Example: for a chain of entry, entry,
  // result, passing the second entry frees nothing.
  if (&m->chain->messages.front()->pub == res) delete m->chain;
  return LDAP_SUCCESS;
}

ULONG ldap_result2error(LDAP* ld, LDAPMessage* res, ULONG freeit) {
  wl::MessageBox* m = wl::ToMessage(res);
  wl::SessionBox* s = wl::ToSession(ld);
  if (m == nullptr) return Fail(s, LDAP_PARAM_ERROR);
  // The code is read before the chain may be freed, and res is not used after ldap_msgfree.
  ULONG code = wl::ChainResultCode(m);
  if (freeit) ldap_msgfree(res);
  return wl::Finish(s, code);
}

// The parts of the first result message of a chain. Referrals are not kept by
// this library: *Referrals is always null.
ULONG ldap_parse_resultA(LDAP* Connection, LDAPMessage* ResultMessage, ULONG* ReturnCode,
                         PCHAR* MatchedDNs, PCHAR* ErrorMessage, PCHAR** Referrals,
                         PLDAPControlA** ServerControls, BOOLEAN Freeit) {
  return Guarded<ULONG>(LDAP_NO_MEMORY, [&] {
    // All outputs are nulled first, so a caller may free them without checking the return code.
    if (MatchedDNs != nullptr) *MatchedDNs = nullptr;
    if (ErrorMessage != nullptr) *ErrorMessage = nullptr;
    if (Referrals != nullptr) *Referrals = nullptr;
    if (ServerControls != nullptr) *ServerControls = nullptr;
    wl::SessionBox* s = wl::ToSession(Connection);
    wl::MessageBox* m = wl::ToMessage(ResultMessage);
    if (s == nullptr || m == nullptr) return Fail(s, LDAP_PARAM_ERROR);
    // Stays LDAP_NO_RESULTS_RETURNED when no message of the chain has lm_eom set, as in a chain
    // holding only entries.
    ULONG rc = LDAP_NO_RESULTS_RETURNED;
    for (const auto& message : m->chain->messages) {
      // Only the first message that ends a result is parsed; the loop breaks after it whether
      // parsing succeeds or not.
      if (!message->pub.lm_eom) continue;
      wl::ol::ResultInfo info;
      if (wl::ol::ParseResult(s->state->raw, message->raw, &info) != 0) {
        rc = LDAP_DECODING_ERROR;
        break;
      }
      if (ReturnCode != nullptr) *ReturnCode = static_cast<ULONG>(info.code);
      // The parsed result becomes the session's last one, as a synchronous
      // call's would: its code and the server's diagnostic explain a failure.
      s->state->error_text = info.diagnostic;
      s->state->server_error = info.diagnostic;
      s->pub.ld_errno = static_cast<ULONG>(info.code);
      // An empty matched DN, diagnostic or control list leaves its output null rather than an
      // empty copy.
      if (MatchedDNs != nullptr && !info.matched.empty())
        *MatchedDNs = wl::CopyString(info.matched);
      if (ErrorMessage != nullptr && !info.diagnostic.empty())
        *ErrorMessage = wl::CopyString(info.diagnostic);
      if (ServerControls != nullptr && !info.server_controls.empty())
        *ServerControls = wl::MakeControlArray(info.server_controls);
      rc = LDAP_SUCCESS;
      break;
    }
    // Freed last: info owns copies of its strings and controls, so nothing returned points into
    // the freed chain.
    if (Freeit) ldap_msgfree(ResultMessage);
    // Fail is called only on failure, so a success leaves the ld_errno set from the parsed result.
    return rc == LDAP_SUCCESS ? rc : Fail(s, rc);
  });
}

ULONG ldap_controls_freeA(LDAPControlA** Controls) {
  // One free releases what MakeControlArray built, since pointers, controls and text share one
  // malloc block.
  std::free(Controls);
  return LDAP_SUCCESS;
}
