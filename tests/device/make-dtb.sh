#!/bin/sh
# Makes the device tree of the emulated board (qemu-system-arm -M vexpress-a9)
# from the kernel package's vexpress-v2p-ca9.dtb. There the CLCD that QEMU
# displays (clcd@10020000) leads to a DVI transmitter, which the kernel's
# fbdev CLCD driver cannot use, so it makes no /dev/fb0. Here it leads to a
# 320x240 panel-dpi, the handheld's screen, or a 640x480 one (today's
# handhelds) or a 480x640 one (a panel mounted sideways). The driver picks
# its start depth from the CLCD's memory bandwidth over the pixel clock:
# 20 MB/s at 6.4 MHz gives 16 bits per pixel, the board's own 95 MB/s 32;
# at 640x480's 25.175 MHz, 60 and 130 MB/s.
#   make-dtb.sh IN.dtb OUT.dtb 16|32 [320x240|640x480|480x640]
set -eu
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: $0 IN.dtb OUT.dtb 16|32 [320x240|640x480|480x640]" >&2; exit 2; }
# The pixel clock; active, front porch, back porch and sync, across then
# down; the bandwidths for 16 and 32 bits.
case ${4:-320x240} in
320x240) timing="6400000 320 20 38 30 240 4 15 3 20000000 95000000" ;;
640x480) timing="25175000 640 16 48 96 480 10 33 2 60000000 130000000" ;;
480x640) timing="25175000 480 16 48 96 640 10 33 2 60000000 130000000" ;;
*) echo "$0: panel $4: only 320x240, 640x480 or 480x640" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
set -- "$1" "$2" "$3" $timing
case $3 in
16) bandwidth=${13} ;;
32) bandwidth=${14} ;;
*) echo "$0: depth $3: only 16 or 32" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dtc -q -I dtb -O dts -o "$work/board.dts" "$1"
cat >"$work/panel.dts" <<DTS
/include/ "board.dts"

/ {
	panel {
		compatible = "panel-dpi";
		panel-timing {
			clock-frequency = <$4>;
			hactive = <$5>;
			vactive = <$9>;
			hfront-porch = <$6>;
			hback-porch = <$7>;
			hsync-len = <$8>;
			vfront-porch = <${10}>;
			vback-porch = <${11}>;
			vsync-len = <${12}>;
		};
		port {
			endpoint {
				remote-endpoint = <&{/clcd@10020000/port/endpoint}>;
			};
		};
	};
};

&{/clcd@10020000} {
	max-memory-bandwidth = <$bandwidth>;
};

&{/clcd@10020000/port/endpoint} {
	remote-endpoint = <&{/panel/port/endpoint}>;
};
DTS
dtc -q -I dts -O dtb -o "$2" "$work/panel.dts"
