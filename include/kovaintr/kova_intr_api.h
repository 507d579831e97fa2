// The automation interface of the KovaIntr component: one creatable class,
// CKovaIntrApi, with one dual interface, IKovaIntrApi, of 22 operations.
//
// Results. Every operation returns S_OK (0) for success or S_FALSE (1) for
// failure, never an error HRESULT, and never throws. Below, each operation says
// what its S_OK and its S_FALSE mean. An operation shows no message of its own,
// but the storage work beneath may: a path that cannot be written
// (KovaIsPathWriteAble), a dependent file that cannot be published, an LDAP
// error, the LDAP credentials prompt, a changed file that could not be stored.
//
// Sessions. A session handle is a small non-zero number that KovaInitialize,
// KovaLoadFile (for a zero handle) or KovaFindInit hands out; the caller owns
// the session and ends it with KovaUnInitialize. Handles belong to the process,
// not to an object: any CKovaIntrApi instance of the process accepts them.
// Zero means no session. Four operations then work on a temporary session that
// ends with the call (KovaGetKovaDisplayPath, KovaFileExists,
// KovaGetPathFromDisplayName, KovaGetDefaultKovaPath) and KovaPathConvertKovatoFS
// always does; KovaUnInitialize does nothing and succeeds; KovaLoadFile creates a
// session; KovaInitialize and KovaFindInit read no handle; every other operation
// fails. A non-zero handle the process does not know is refused with S_FALSE.
//
// Strings. Every string argument is a BSTR*; the component never frees or keeps
// what the caller passes. In an input, a null pointer or a null BSTR is the
// empty text; texts are converted to the process's ANSI code page, characters
// without an ANSI form becoming the converter's default character. An output
// is a new BSTR that the caller owns and frees with SysFreeString; the
// component writes it without freeing what *out held, so pass an empty (null)
// BSTR. Outputs marked "null on entry" are set to null first and stay null on
// S_FALSE. A null output pointer gives S_FALSE (KovaFindInit's nCount may be
// null); a browse has then applied the user's choice all the same.
//
// Paths. A Kova path is a Kova's registry key name in angle brackets, a
// backslash and a path below the Kova's root: <Work>\Sessions\a.lms. A display
// path has the Kova's display name in place of the key name. Roots compare
// without letter case. After the root, '/' separates folders as '\' does; a
// path without a Kova root is a file-system path.
//
// The loaded file. A session holds at most one loaded profile file, which the
// profile operations read and write. A file of an LDAP-stored Kova is read into
// a local copy; whatever replaces or releases the loaded file (another load,
// KovaBrowse, KovaBrowseMultiSel, KovaCopyFileToLocalFS with a source,
// KovaUnInitialize) first stores a changed copy back, and when that fails keeps
// the copy (kovactl unsaved lists such copies) and says so in a message.
// KovaFlushFile stores it and keeps it loaded. A file of a folder Kova is
// written in place at every change.
//
// Threading: the class is registered for the single-threaded apartment; a session
// must not be used from two threads at once.
#ifndef KOVAINTR_KOVA_INTR_API_H_
#define KOVAINTR_KOVA_INTR_API_H_

#include "oaidl.h"

// Identifiers: fixed for all versions.
// {97CA7B07-A9F0-41FE-81E4-7A6A03DCB9BA}
DEFINE_GUID(CLSID_KovaIntrApi, 0x97ca7b07, 0xa9f0, 0x41fe, 0x81, 0xe4, 0x7a, 0x6a, 0x03, 0xdc,
            0xb9, 0xba);
// {291024E8-A332-411E-A3CD-AF1D2A55B500}
DEFINE_GUID(IID_IKovaIntrApi, 0x291024e8, 0xa332, 0x411e, 0xa3, 0xcd, 0xaf, 0x1d, 0x2a, 0x55,
            0xb5, 0x00);
// {B0B2DECF-45B2-47C5-B7E6-A7AAFA0B9BF7}
DEFINE_GUID(LIBID_KovaIntrLib, 0xb0b2decf, 0x45b2, 0x47c5, 0xb7, 0xe6, 0xa7, 0xaa, 0xfa, 0x0b,
            0x9b, 0xf7);
// {AC7E453E-34F1-4CF4-9C47-865F48598B13}
DEFINE_GUID(APPID_KovaIntr, 0xac7e453e, 0x34f1, 0x4cf4, 0x9c, 0x47, 0x86, 0x5f, 0x48, 0x59,
            0x8b, 0x13);

#define KOVAINTR_PROGID "KovaIntr.KovaIntrApi.1"
#define KOVAINTR_VERSION_INDEPENDENT_PROGID "KovaIntr.KovaIntrApi"

// The two client applications whose profile files the component handles.
// Both are 32-bit integers at the interface, as the type library declares them: a
// late-bound client may pass any value, which the operation then refuses, so the
// enumerations take every int value.
typedef enum APP_TYPE : int { APP_LUMASET = 1, APP_PENDREL = 2 } APP_TYPE;
typedef enum BROWSE_TYPE : int { PROMPT_OPEN = 1, PROMPT_SAVEAS = 2 } BROWSE_TYPE;

// The type library declares LONG_PTR a 32-bit signed integer; session handles fit.
typedef LONG KOVA_LONG_PTR;

// Methods follow IDispatch's seven in this order; each one's dispatch identifier
// is its position, 1 to 22.
struct IKovaIntrApi : public IDispatch {
  // Starts a session. *plKovaIntr (out) is set to 0, then to the new handle.
  // S_OK: the session was created. S_FALSE: the support library yields no user
  // directory (or plKovaIntr is null); the handle stays 0 and nothing is kept.
  STDMETHOD(KovaInitialize)(KOVA_LONG_PTR* plKovaIntr) PURE;
  // Lets the user choose one profile file in the external browse dialog, of
  // appType's application, to open (PROMPT_OPEN) or to save as (PROMPT_SAVEAS,
  // preselecting the path of KovaSetSelItemPath). Only VARIANT_TRUE counts as
  // true: bEdit lets the user type a name rather than only pick a listed file,
  // bPerformFileOP lets the user rename and delete files in the dialog.
  // nHelpTopicID and lpParentWnd are the dialog's help topic and owner window
  // (0: none). bstrFilePath (out, null on entry) receives the chosen path as the
  // loaded file records it. S_OK: the user chose a path; it replaced the loaded
  // file. S_FALSE: a zero or unknown handle, an appType or browseType outside 1
  // and 2, no dialog could be shown, or the user cancelled; the loaded file is
  // unchanged.
  STDMETHOD(KovaBrowse)(KOVA_LONG_PTR lKovaIntr, APP_TYPE appType, BROWSE_TYPE browseType,
                        VARIANT_BOOL bEdit, VARIANT_BOOL bPerformFileOP, ULONG nHelpTopicID,
                        KOVA_LONG_PTR lpParentWnd, BSTR* bstrFilePath) PURE;
  // Ends a session and releases everything it holds, its loaded file first.
  // S_OK: the session ended, or the handle was 0 (nothing to do); also when a
  // changed LDAP-stored file could not be stored (its copy is kept). S_FALSE:
  // the handle is not a session's.
  STDMETHOD(KovaUnInitialize)(KOVA_LONG_PTR lKovaIntr) PURE;
  // Loads a profile file (a Kova path, or a file-system path, which a Kova whose
  // folder holds it takes as its own) as the session's loaded file, in place of
  // the one loaded before. *plKovaIntr (in/out): a session handle, or 0 to create
  // a session, whose handle is then written back here (the caller ends it with
  // KovaUnInitialize).
  // S_OK: the file is available, also a file its Kova does not hold yet, which
  // the first write creates. S_FALSE when the file cannot be made available: a
  // Kova path whose Kova is not defined, or an LDAP Kova whose fetch failed
  // (server unreachable, bind refused, prompt cancelled). The path is loaded all
  // the same, and a session created for a zero handle is handed out either way.
  // S_FALSE without any change also for an unknown handle or a null plKovaIntr.
  STDMETHOD(KovaLoadFile)(KOVA_LONG_PTR* plKovaIntr, BSTR* bstrFileToLoad) PURE;
  // Reads the text value of key bstrKeyName in section bstrSectName of the
  // loaded file into bstrKeyVal (out, null on entry): the value without one pair
  // of enclosing quotes, or bstrDefVal when the key is missing, cut to nSize - 1
  // characters (nSize 0: the empty text). S_OK: the value is in bstrKeyVal.
  // S_FALSE: a zero or unknown handle, or a session without a loaded file.
  STDMETHOD(KovaGetProfileString)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrSectName,
                                  BSTR* bstrKeyName, BSTR* bstrDefVal, BSTR* bstrKeyVal,
                                  ULONG nSize) PURE;
  // Reads a number of the loaded file into *pnKeyVal (out): nDefVal when the key
  // is missing or its value empty, else the number the value starts with
  // (decimal, or hexadecimal after "0x", with an optional sign: -3 reads as
  // 4294967293; 0 when it does not start with one). S_OK: the number is in
  // *pnKeyVal. S_FALSE: a zero or unknown handle, or a session without a loaded
  // file; *pnKeyVal is untouched.
  STDMETHOD(KovaGetProfileInt)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrSectName, BSTR* bstrKeyName,
                               ULONG nDefVal, ULONG* pnKeyVal) PURE;
  // The display path of the folder that holds the file bstrFileName (a Kova
  // path), into bstrDspName (out, null on entry): <Work>\Sessions\a.lms gives
  // <Work Files>\Sessions\ for the Kova Work whose display name is Work Files.
  // Accepts a zero handle. S_OK: a Kova contains the path. S_FALSE: no Kova
  // contains it, or an unknown handle.
  STDMETHOD(KovaGetKovaDisplayPath)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrFileName,
                                    BSTR* bstrDspName) PURE;
  // Writes value bstValue to key bstrKeyName in section bstrSectName of the
  // loaded file, quoted where needed so that KovaGetProfileString gives it back
  // as written; the empty text removes the key. An LDAP-stored file is stored
  // into its Kova by KovaFlushFile, another load or KovaUnInitialize.
  // S_OK: the value is in the loaded file. S_FALSE: a zero or unknown handle, no
  // loaded file, or the value did not reach the loaded file (no such Kova, a
  // folder that does not exist, no access, an LDAP file without its local copy);
  // such a write gives the file nothing to store back.
  STDMETHOD(KovaSetProfileString)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrSectName,
                                  BSTR* bstrKeyName, BSTR* bstValue) PURE;
  // Publishes the files that the loaded Lumaset session file depends on into the
  // loaded file's folder: entries C1 to Cn of section "Clients" (n: "Count" of
  // section "Lumaset") are published and rewritten to their new place, and key
  // "Configuration File" of section "Server" is removed. S_OK: the entries were
  // handled; whether each file could be published is not reported (a message
  // may say). S_FALSE: a zero or unknown handle, or no loaded file.
  STDMETHOD(KovaPublishLumasetDepFiles)(KOVA_LONG_PTR lKovaIntr) PURE;
  // Lets the user choose several profile files of appType's application in the
  // browse dialog (to open); the other arguments as for KovaBrowse. bstrFileList
  // (out, null on entry) receives the choice as one text of NUL-separated parts:
  // the folder of the first file, then each file's name, then a final NUL; names
  // are added only while the list stays within nSize characters. The session has
  // no loaded file afterwards. S_OK: the user chose at least one file. S_FALSE: a
  // zero or unknown handle, an appType outside 1 and 2, no dialog could be shown,
  // or the user cancelled; the loaded file is unchanged.
  STDMETHOD(KovaBrowseMultiSel)(KOVA_LONG_PTR lKovaIntr, APP_TYPE appType, VARIANT_BOOL bEdit,
                                VARIANT_BOOL bPerformFileOP, ULONG nHelpTopicID,
                                KOVA_LONG_PTR lpParentWnd, BSTR* bstrFileList,
                                short nSize) PURE;
  // Renames (moves) the file bstrOldFileName to bstrNewFileName, both Kova paths;
  // the new path may lie in another Kova of the same kind (folder or LDAP).
  // S_OK: a Kova contains the old path and the rename succeeded. S_FALSE: a zero
  // or unknown handle, no Kova contains the old path, or the rename failed.
  STDMETHOD(KovaRenameFile)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrOldFileName,
                            BSTR* bstrNewFileName) PURE;
  // Deletes the file bstrFileName, a Kova path. S_OK: a Kova contains the path and
  // the file was deleted. S_FALSE: a zero or unknown handle, no Kova contains the
  // path, or the deletion failed.
  STDMETHOD(KovaDeleteFile)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrFileName) PURE;
  // Copies the text of a profile file to bstrDstFileName, a file-system path. A
  // non-empty bstrSrcFileName is loaded first, in place of the loaded file, and
  // stays loaded; the empty text copies the loaded file. vbFailIfExists
  // VARIANT_TRUE: the destination must not exist yet; any other value
  // overwrites it. The text is cut at a NUL byte within each 519-byte piece.
  // S_OK: the destination holds the source's text. S_FALSE, with the destination
  // left as it was (a new one is not kept), when the destination cannot be
  // created (it exists and vbFailIfExists is VARIANT_TRUE, a bad path, no
  // access) or the source cannot be read (a missing file, no such Kova, a failed
  // LDAP fetch); S_FALSE without any change for a zero or unknown handle, or an
  // empty source without a loaded file.
  STDMETHOD(KovaCopyFileToLocalFS)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrSrcFileName,
                                   BSTR* bstrDstFileName, VARIANT_BOOL vbFailIfExists) PURE;
  // Tests whether the file bstrFileName, a Kova path, exists. Accepts a zero
  // handle. S_OK: a Kova contains the path and the file exists. S_FALSE: no Kova
  // contains the path, the file does not exist, or an unknown handle.
  STDMETHOD(KovaFileExists)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrFileName) PURE;
  // Stores the loaded file into its Kova and keeps it loaded: an LDAP-stored file
  // is stored when changed and fetched afresh; a file of a folder Kova and a
  // file-system path need nothing. S_OK: the file is stored (or needed nothing).
  // S_FALSE: a zero or unknown handle, no loaded file, or the store failed (the
  // changed copy stays loaded for another try).
  STDMETHOD(KovaFlushFile)(KOVA_LONG_PTR lKovaIntr) PURE;
  // The file-system path of bstrKovaFilePath, into bstrFSFilePath (out, null on
  // entry): the Kova root replaced by the Kova's folder with its replacers
  // expanded, in the operating system's form ('/' separators on Linux). A path
  // that no Kova contains comes back as given, in that form. Takes no handle:
  // works on a temporary session. S_OK: the path's Kova is a folder Kova, or no
  // Kova contains the path. S_FALSE: the path's Kova is stored in LDAP (it has
  // no file-system path).
  STDMETHOD(KovaPathConvertKovatoFS)(BSTR* bstrKovaFilePath, BSTR* bstrFSFilePath) PURE;
  // Lists the profile files of appType's application in the folder bstrFilePath
  // (a Kova path; "<Work>" or "<Work>\" is the root). bstrFileExt filters by
  // extension: ".*" passes every file, a list such as ".lms.pn" a file whose
  // extension occurs in it (ignoring case), the empty text takes the pattern from
  // the folder path's last part. Always starts a new session that holds the
  // results for KovaFindNext: *plKovaIntr (out) is set to 0 (its old value is not
  // read nor released), then to the new handle, which the caller ends with
  // KovaUnInitialize. *nCount (out, may be null) receives the number of results.
  // S_OK: the results are ready, also none (the folder or its Kova missing).
  // S_FALSE: an appType outside 1 and 2; the handle stays 0 and *nCount untouched.
  STDMETHOD(KovaFindInit)(KOVA_LONG_PTR* plKovaIntr, BSTR* bstrFilePath, BSTR* bstrFileExt,
                          APP_TYPE appType, LONG* nCount) PURE;
  // Result lCount (from 0) of the session's KovaFindInit into bstrFileName (out,
  // null on entry): the file's name with its extension, without a folder. Results
  // may be read in any order and more than once. S_OK: lCount indexes a result.
  // S_FALSE: not a KovaFindInit session, or lCount outside 0 to count - 1.
  STDMETHOD(KovaFindNext)(KOVA_LONG_PTR lKovaIntr, LONG lCount, BSTR* bstrFileName) PURE;
  // The Kova path of a display path, into bstrKovaPath (out, null on entry):
  // <Work Files>\Sessions\a.lms gives <Work>\Sessions\a.lms; display names
  // compare without letter case, and a name without a backslash after it gives
  // the Kova's root. Accepts a zero handle. S_OK: a Kova's display name matches.
  // S_FALSE: none matches, or an unknown handle.
  STDMETHOD(KovaGetPathFromDisplayName)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrDspName,
                                        BSTR* bstrKovaPath) PURE;
  // The root path of the default Kova, such as <Work>\, into bstrKovaPath (out,
  // null on entry): the Kova marked default, else the first. Accepts a zero
  // handle. S_OK: at least one Kova is defined. S_FALSE: none is, or an unknown
  // handle.
  STDMETHOD(KovaGetDefaultKovaPath)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrKovaPath) PURE;
  // Tests whether the path bstrFilePath (a Kova path of a file or folder) may be
  // written. S_OK: a Kova contains the path and it is writable. S_FALSE: a zero
  // or unknown handle, no Kova contains the path, or it is not writable (in a
  // folder Kova a message then names the path).
  STDMETHOD(KovaIsPathWriteAble)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrFilePath) PURE;
  // Sets the path that the session's next Save-as browse preselects. S_OK: the
  // path is stored in the session. S_FALSE: a zero or unknown handle.
  STDMETHOD(KovaSetSelItemPath)(KOVA_LONG_PTR lKovaIntr, BSTR* bstrFilePath) PURE;

 protected:
  ~IKovaIntrApi() = default;
};

#endif  // KOVAINTR_KOVA_INTR_API_H_
