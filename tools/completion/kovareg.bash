# bash completion for kovareg: commands, options, value types, hive roots and
# the key names below them (read with kovareg query). Keys are completed inside
# quotes, as they are typed: "HKLM\Software\...
# Keeps the words of the arguments that start with $cur (compgen -W would read
# the backslashes of key names as escapes).
_kovareg_match() {
  local word
  for word in "$@"; do
    if [[ $word == "$cur"* ]]; then COMPREPLY+=("$word"); fi
  done
}

_kovareg() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  cur=${cur#[\"\']}
  COMPREPLY=()
  case $prev in
    /t | --type)
      COMPREPLY=($(compgen -W "REG_SZ REG_EXPAND_SZ REG_DWORD REG_QWORD REG_BINARY REG_MULTI_SZ REG_NONE" -- "$cur"))
      return ;;
    /v | --value | /d | --data | /s | --separator) return ;;
    import) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "query add delete import export check --help --version" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]}
  if [[ $cur == [/-]* ]]; then
    local options
    case $command in
      query) options="/v /ve /s --value --default-value --recursive" ;;
      add) options="/v /ve /t /d /s /f --value --default-value --type --data --separator --force" ;;
      delete) options="/v /ve /va /f --value --default-value --all-values --force" ;;
      export) options="/y --yes" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [[ $command == check ]]; then
    COMPREPLY=($(compgen -W "HKLM HKCU" -- "$cur") $(compgen -f -- "$cur"))
    return
  fi
  if [[ $command == export && $COMP_CWORD -ge 3 ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  if [[ $cur != *\\* ]]; then
    _kovareg_match 'HKLM\' 'HKCU\' 'HKCR\' 'HKEY_LOCAL_MACHINE\' 'HKEY_CURRENT_USER\' \
      'HKEY_CLASSES_ROOT\'
  else
    # The subkeys of the typed parent, shown in the root's spelling as typed.
    local parent=${cur%\\*} root=${cur%%\\*} line
    local keys=()
    while IFS= read -r line; do
      [[ $line == HKEY_*\\* ]] || continue
      local rest=${line#*\\}
      [[ ${root}\\$rest == "$parent"\\* && ${root}\\$rest != "$parent" ]] || continue
      keys+=("$root\\$rest\\")
    done < <(kovareg query "$parent" 2>/dev/null)
    _kovareg_match "${keys[@]}"
  fi
  compopt -o nospace 2>/dev/null
}

complete -F _kovareg kovareg
