#!/bin/sh
# Makes the device tree of the emulated board (qemu-system-arm -M vexpress-a9)
# from the kernel package's vexpress-v2p-ca9.dtb. There the CLCD that QEMU
# displays (clcd@10020000) leads to a DVI transmitter, which the kernel's
# fbdev CLCD driver cannot use, so it makes no /dev/fb0. Here it leads to a
# 320x240 panel-dpi, the handheld's screen. The driver picks its start depth
# from the CLCD's memory bandwidth over the pixel clock: 20 MB/s at 6.4 MHz
# gives 16 bits per pixel; the board's own 95 MB/s gives 32.
#   make-dtb.sh IN.dtb OUT.dtb 16|32
set -eu
[ $# -eq 3 ] || { echo "usage: $0 IN.dtb OUT.dtb 16|32" >&2; exit 2; }
case $3 in
16) bandwidth=20000000 ;;
32) bandwidth=95000000 ;;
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
			clock-frequency = <6400000>;
			hactive = <320>;
			vactive = <240>;
			hfront-porch = <20>;
			hback-porch = <38>;
			hsync-len = <30>;
			vfront-porch = <4>;
			vback-porch = <15>;
			vsync-len = <3>;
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
