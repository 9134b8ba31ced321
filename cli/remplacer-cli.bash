# Bash completion for remplacer-cli: its options, the usual code pages, and
# file names everywhere else.

# File names starting with $1, one per element even when they hold spaces.
_remplacer_cli_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_remplacer_cli() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD-1]}
  local option=
  # Bash cuts "--code-page=NOM" at the "=", into words of their own.
  if [[ $current == = ]]; then
    option=$previous
    current=
  elif [[ $previous == = ]]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
  else
    option=$previous
  fi
  case $option in
    --code-page)
      COMPREPLY=($(compgen -W "windows-1252 UTF-8 Shift_JIS ISO-8859-1 ISO-8859-15" \
        -- "$current"))
      return ;;
    --files0-from)
      _remplacer_cli_files "$current"
      return ;;
    --wait)
      COMPREPLY=($(compgen -W "0 10 60 300" -- "$current"))
      return ;;
    --backup)
      # Its suffix follows "=" only: after "--backup " comes a word of its own.
      if [[ ${COMP_WORDS[COMP_CWORD]} == = || ${COMP_WORDS[COMP_CWORD-1]} == = ]]; then
        COMPREPLY=($(compgen -W ".orig .bak" -- "$current"))
        return
      fi ;;
    --include|--exclude)
      # A pattern is the user's own: none is offered, nor a file name.
      COMPREPLY=()
      return ;;
    --exclude-dir)
      # The folders here, whose names the pattern may well be.
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$current")
      return ;;
  esac
  if [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W "--keep-line-breaks --recursive --include= --exclude= --exclude-dir=
      --hidden --files0-from= --code-page= --word --wait= --backup --dry-run --diff --verbose
      --help --version -k -r -n -v -w -h" -- "$current"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
    return
  fi
  _remplacer_cli_files "$current"
}
complete -o filenames -F _remplacer_cli remplacer-cli
