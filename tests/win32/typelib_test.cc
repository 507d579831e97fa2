// The type library compiled from KovaIntr.idl (embedded in KovaIntr.dll) and the
// one the Linux library carries as data (api/server/type_library_data.cc) are
// the same, member by member, as the platform's oleaut32 reads the former.
#include <gtest/gtest.h>

#include <string>

#include <oleauto.h>

// The data file declares its types as constants: give it GUIDs that are
// constant expressions, as the Linux headers' are.
#undef DEFINE_GUID
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
constexpr GUID kGuidNull = {};
#define GUID_NULL kGuidNull
#include "api/server/type_library_data.cc"
#undef GUID_NULL

namespace {

std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += char(text[i]);
  SysFreeString(text);
  return out;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

class TypeLibTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.rfind(L'\\')) + L"\\KovaIntr.dll";
    ASSERT_EQ(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, &lib_), S_OK);
  }
  void TearDown() override {
    if (lib_ != nullptr) lib_->Release();
  }

  ITypeInfo* Find(const KOVA_TYPE_DATA& type) {
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
      BSTR name = nullptr;
      if (FAILED(lib_->GetDocumentation(INT(i), &name, nullptr, nullptr, nullptr))) continue;
      if (Narrow(name) != type.name) continue;
      ITypeInfo* info = nullptr;
      if (SUCCEEDED(lib_->GetTypeInfo(i, &info))) return info;
    }
    return nullptr;
  }

  // The data's form of a parameter type: VT_BYREF for a pointer, aliases and
  // enums by name and resolved to their automation type.
  static void Describe(ITypeInfo* info, const TYPEDESC& desc, VARTYPE* vt, std::string* name) {
    const TYPEDESC* type = &desc;
    VARTYPE byref = 0;
    if (type->vt == VT_PTR) {
      byref = VT_BYREF;
      type = type->lptdesc;
    }
    *vt = VARTYPE(type->vt | byref);
    name->clear();
    if (type->vt != VT_USERDEFINED) return;
    ITypeInfo* ref = nullptr;
    ASSERT_EQ(info->GetRefTypeInfo(type->hreftype, &ref), S_OK);
    BSTR text = nullptr;
    ref->GetDocumentation(MEMBERID_NIL, &text, nullptr, nullptr, nullptr);
    *name = Narrow(text);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(ref->GetTypeAttr(&attr), S_OK);
    const VARTYPE base = attr->typekind == TKIND_ALIAS ? attr->tdescAlias.vt : VT_I4;
    *vt = VARTYPE(base | byref);
    ref->ReleaseTypeAttr(attr);
    ref->Release();
  }

  ITypeLib* lib_ = nullptr;
};

TEST_F(TypeLibTest, LibraryIdentity) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, kova_typelib_1.libid));
  EXPECT_EQ(attr->wMajorVerNum, kova_typelib_1.major);
  EXPECT_EQ(attr->wMinorVerNum, kova_typelib_1.minor);
  EXPECT_EQ(attr->lcid, kova_typelib_1.lcid);
  lib_->ReleaseTLibAttr(attr);
  BSTR name = nullptr;
  BSTR help = nullptr;
  ASSERT_EQ(lib_->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(Narrow(name), kova_typelib_1.name);
  EXPECT_EQ(Narrow(help), kova_typelib_1.help);
  EXPECT_EQ(lib_->GetTypeInfoCount(), kova_typelib_1.type_count);
}

TEST_F(TypeLibTest, EveryTypeAndMember) {
  for (USHORT t = 0; t < kova_typelib_1.type_count; ++t) {
    const KOVA_TYPE_DATA& type = kova_typelib_1.types[t];
    SCOPED_TRACE(type.name);
    ITypeInfo* info = Find(type);
    ASSERT_NE(info, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, type.kind);
    EXPECT_TRUE(IsEqualGUID(attr->guid, type.guid));
    BSTR help = nullptr;
    info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr);
    EXPECT_EQ(Narrow(help), Text(type.help));
    if (type.kind == TKIND_ALIAS) EXPECT_EQ(attr->tdescAlias.vt, type.alias_vt);
    if (type.kind == TKIND_COCLASS) {
      EXPECT_EQ(attr->wTypeFlags, type.flags);
      HREFTYPE ref = 0;
      ITypeInfo* itf = nullptr;
      ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
      ASSERT_EQ(info->GetRefTypeInfo(ref, &itf), S_OK);
      BSTR name = nullptr;
      itf->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
      EXPECT_EQ(Narrow(name), Text(type.default_interface));
      itf->Release();
    }
    ASSERT_EQ(attr->cVars, type.enum_count);
    for (USHORT e = 0; e < type.enum_count; ++e) {
      VARDESC* var = nullptr;
      ASSERT_EQ(info->GetVarDesc(e, &var), S_OK);
      BSTR name = nullptr;
      UINT names = 0;
      info->GetNames(var->memid, &name, 1, &names);
      EXPECT_EQ(Narrow(name), type.enums[e].name);
      EXPECT_EQ(var->lpvarValue->lVal, type.enums[e].value);
      info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(attr);
    if (type.kind == TKIND_DISPATCH) {
      // The platform describes a dual interface's methods (with their [retval]
      // parameters) on its vtable half.
      HREFTYPE ref = 0;
      ITypeInfo* vtable = nullptr;
      ASSERT_EQ(info->GetRefTypeOfImplType(UINT(-1), &ref), S_OK);
      ASSERT_EQ(info->GetRefTypeInfo(ref, &vtable), S_OK);
      info->Release();
      info = vtable;
      ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
      EXPECT_EQ(attr->wTypeFlags, type.flags);
      EXPECT_EQ(attr->cFuncs, type.func_count);
      info->ReleaseTypeAttr(attr);
    }
    for (USHORT f = 0; f < type.func_count; ++f) {
      const KOVA_FUNC_DATA& func = type.funcs[f];
      SCOPED_TRACE(func.name);
      FUNCDESC* desc = nullptr;
      ASSERT_EQ(info->GetFuncDesc(f, &desc), S_OK);
      EXPECT_EQ(desc->memid, func.memid);
      EXPECT_EQ(desc->oVft / SHORT(sizeof(void*)), func.vtable_slot);
      ASSERT_EQ(desc->cParams, SHORT(func.param_count));
      BSTR names[16] = {};
      UINT count = 0;
      ASSERT_EQ(info->GetNames(desc->memid, names, 16, &count), S_OK);
      ASSERT_EQ(count, func.param_count + 1u);
      EXPECT_EQ(Narrow(names[0]), func.name);
      BSTR help = nullptr;
      info->GetDocumentation(desc->memid, nullptr, &help, nullptr, nullptr);
      EXPECT_EQ(Narrow(help), Text(func.help));
      for (USHORT p = 0; p < func.param_count; ++p) {
        const KOVA_PARAM_DATA& param = func.params[p];
        SCOPED_TRACE(param.name);
        EXPECT_EQ(Narrow(names[p + 1]), param.name);
        VARTYPE vt = 0;
        std::string type_name;
        Describe(info, desc->lprgelemdescParam[p].tdesc, &vt, &type_name);
        EXPECT_EQ(vt, param.vt);
        EXPECT_EQ(type_name, Text(param.type_name));
        EXPECT_EQ(desc->lprgelemdescParam[p].paramdesc.wParamFlags, param.flags);
      }
      info->ReleaseFuncDesc(desc);
    }
    info->Release();
  }
}

}  // namespace
