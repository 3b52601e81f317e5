# Sourced by toolchain/build.sh and toolchain/oabi/build.sh: SDL's
# configure options for a card, the framebuffer console and dummy video,
# joysticks and Linux input events; nothing that loads a library at run time.
# shellcheck shell=sh disable=SC2034
sdl_options="--disable-shared --enable-static --disable-audio --disable-cdrom --disable-loadso
--disable-sdl-dlopen --enable-video-fbcon --enable-video-dummy --disable-video-x11 --disable-dga
--disable-video-dga --disable-video-photon --disable-video-cocoa --disable-video-directfb
--disable-video-ps2gs --disable-video-ps3 --disable-video-svga --disable-video-vgl
--disable-video-wscons --disable-video-xbios --disable-video-gem --disable-video-opengl
--disable-input-tslib --enable-joystick --enable-input-events --disable-pth --disable-rpath
--disable-nasm"
