# Sourced by the scripts that start the program, its benchmarks or the tools
# they run. `user_folders DIR` points the XDG folders into DIR: what Qt, the
# program and those tools keep in the user's folders (the file dialog's
# state, caches, dconf's, a runtime folder Qt would otherwise make in /tmp)
# stays there, and nothing is written under $HOME.
user_folders() {
  mkdir -p "$1"
  export XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache XDG_DATA_HOME=$1/data XDG_STATE_HOME=$1/state \
    XDG_RUNTIME_DIR=$1/runtime
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
}
