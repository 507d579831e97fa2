# bash completion for kovactl: commands, options, operation names (after help
# and as the first word of a line) and Kova roots for Kova paths.

_kovactl_kova_roots() {
  # "<Work>  "Work Files"  default" -> <Work>/
  kovactl kovas 2>/dev/null | sed -n 's/^\(<[^>]*>\).*/\1\//p'
}

_kovactl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="help kovas ls cat get set cp mv rm exists convert register unregister unsaved"
  local options="--json -e --fail-on-false --progid -f -- --help --version"
  cur=${cur#[\"\']}
  COMPREPLY=()

  # The command is the first word that is not an option (or an option's value).
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --progid | -f) ((i++)) ;;
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  case $prev in
    -f) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --progid) COMPREPLY=($(compgen -W "KovaIntr.KovaIntrApi KovaIntr.KovaIntrApi.1" -- "$cur")); return ;;
  esac

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
      local operations
      operations=$(kovactl help 2>/dev/null | awk '/^  Kova/ {print $1}')
      COMPREPLY=($(compgen -W "$commands $operations" -- "$cur"))
    fi
    return
  fi

  case $command in
    help)
      COMPREPLY=($(compgen -W "$(kovactl help 2>/dev/null | awk '/^  Kova/ {print $1}')" -- "$cur")) ;;
    register | unregister)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--machine" -- "$cur"))
      else
        COMPREPLY=($(compgen -f -X '!*.so' -- "$cur") $(compgen -d -- "$cur"))
      fi ;;
    unsaved)
      if ((COMP_CWORD == i + 1)); then
        COMPREPLY=($(compgen -W "list store discard" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "$(kovactl unsaved list 2>/dev/null | grep -v '^ \|^No ')" -- "$cur"))
      fi ;;
    cp)
      # The destination is a local file.
      if [[ $cur == \<* || $prev == cp || $prev == -n ]]; then
        COMPREPLY=($(compgen -W "$(_kovactl_kova_roots)" -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi ;;
    ls | cat | get | set | mv | rm | exists | convert)
      if ((COMP_CWORD == i + 1)) || [[ $command == mv && $COMP_CWORD == $((i + 2)) ]]; then
        COMPREPLY=($(compgen -W "$(_kovactl_kova_roots)" -- "$cur"))
        compopt -o nospace 2>/dev/null
      fi ;;
  esac
}

complete -F _kovactl kovactl
