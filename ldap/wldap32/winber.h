// The BER functions of the LDAP client library. The platform declares them in a
// header of their own; this stand-in declares them in winldap.h.
#ifndef KOVA_LDAP_WLDAP32_WINBER_H_
#define KOVA_LDAP_WLDAP32_WINBER_H_

#include "winldap.h"

#endif  // KOVA_LDAP_WLDAP32_WINBER_H_
