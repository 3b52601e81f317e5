#pragma once
// Terminal operations, each named after the termcap capability it implements.

extern bool reverse_mode;
extern int saved_cursor_position;

void cmd_up();
void cmd_do();
void cmd_nd();
void cmd_le();
void cmd_cr();
void cmd_nw();  // CR then LF, in one step
void cmd_ta();
void cmd_ho();
void cmd_UP(int n);
void cmd_DO(int n);
void cmd_RI(int n);
void cmd_LE(int n);
void cmd_cm(int row, int col);
void cmd_ch(int col);
void cmd_cv(int row);
void cmd_sc();
void cmd_rc();
void cmd_ce();
void cmd_cd();
void cmd_al();
void cmd_DC(int n);
void cmd_IC(int n);
void cmd_mr();
void cmd_md();
void cmd_mh();
void cmd_mb();
void cmd_mk();
void cmd_color(int n);

// Capabilities the terminal acknowledges but does not act on.
void cmd_se();
void cmd_cs(int top, int bottom);
void cmd_ks();
void cmd_us();
void cmd_ue();
void cmd_im();
void cmd_ei();
void cmd_S2();
void cmd_S3();
