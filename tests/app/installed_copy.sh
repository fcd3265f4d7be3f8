# Sourced by the whole-program tests: the built program installed as the
# package lays it out (bin/cvn3 beside share/corvalen3) in the folder
# $scratch, with a private home, runtime folder and data folder.
# Needs: exe (the program), share (its bundled-files folder), scratch.
# Sets: data (the data folder).
mkdir -p "$scratch/inst/bin" "$scratch/inst/share" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cp "$exe" "$scratch/inst/bin/cvn3"
ln -s "$share" "$scratch/inst/share/corvalen3"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
data="$XDG_DATA_HOME/Corvalen 3"
