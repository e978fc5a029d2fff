# Sourced by the consumers that build with pkg-config (pkg-config/ and meson/), after their
# arguments PKGCONFIG_DIR OUTPUT_DIR: sets pc_dir and out_dir, and leaves only the tree's own .pc
# files visible, so that what they require must come with them.
pc_dir=$1
out_dir=$2
export PKG_CONFIG_LIBDIR="$pc_dir"
unset PKG_CONFIG_PATH
