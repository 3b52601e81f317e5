"""The conformance cases: real Debian programs, each run in Vorna and in tmux
with TERM=vorna and driven by the same keystrokes (see vornaconf.py for the
script steps). Files are created in the run's HOME, which is also the
working directory; `setup` runs in .bashrc before the command."""

from vornaconf import Rule, scrolled_once_more, white_on_black

# Colours for ls that Vorna shows: GNU ls colours only terminals it knows
# unless LS_COLORS is set, and Vorna takes at most two SGR numbers at once
# (dircolors' database has three for bd, cd and or). docs/terminfo.md gives
# this value to users.
LS_COLORS = ("rs=0:di=01;34:ln=01;36:mh=00:pi=33:so=01;35:do=01;35:bd=01;33:cd=01;33:"
             "or=01;31:mi=01;31:su=37;41:sg=30;43:ca=30;41:tw=30;42:ow=34;42:st=37;44:"
             "ex=01;32:*.tar=01;31:*.gz=01;31:*.png=01;35:*.txt=00;33")

LONG_TEXT = "".join(
    "%03d %s\n" % (i, ("paging through a long file " * (1 + i % 3)).strip() if i % 7 else "\tindented\tby tabs")
    for i in range(1, 121)) + "the match is here on the last line\n"

EDIT_TEXT = "".join("line %02d of the file to edit\n" % i for i in range(1, 41))

# ncurses through Python's curses module, aimed at the entry's edges: the
# bottom-right cell, scrolling part of the screen, inserting and deleting
# lines and characters, and erasing in a background colour.
CURSES_OPS = """import curses


def step(w):
    w.refresh()
    w.getch()


def main(w):
    curses.start_color()
    curses.init_pair(1, curses.COLOR_YELLOW, curses.COLOR_BLUE)
    curses.init_pair(2, curses.COLOR_BLACK, curses.COLOR_CYAN)
    rows, cols = w.getmaxyx()
    for r in range(rows):
        for c in range(cols):
            try:  # the bottom-right cell raises after it is written
                w.addch(r, c, ord("a") + (r + c) % 26, curses.color_pair(1) if r // 4 % 2 else 0)
            except curses.error:
                pass
    step(w)
    w.scrollok(True)
    w.setscrreg(3, 12)
    w.scroll(2)
    step(w)
    w.move(5, 0)
    w.insdelln(2)
    step(w)
    w.move(7, 0)
    w.insdelln(-3)
    step(w)
    w.move(1, 10)
    w.insstr("INSERTED", curses.A_REVERSE)
    step(w)
    w.move(2, 5)
    for _ in range(7):
        w.delch()
    step(w)
    w.setscrreg(0, rows - 1)
    w.scroll(-1)
    step(w)
    w.bkgd(" ", curses.color_pair(2))
    w.erase()
    w.addstr(4, 4, "cleared in colour")
    w.addstr(rows - 1, cols - 6, "corner", curses.A_STANDOUT)
    step(w)


curses.wrapper(main)
"""

LS_SETUP = """
mkdir -p demo/subdir demo/sticky demo/public demo/both
chmod 1755 demo/sticky; chmod 777 demo/public; chmod 1777 demo/both
touch demo/plain.txt demo/archive.tar demo/data.gz demo/picture.png demo/run.sh demo/setuid demo/setgid
chmod +x demo/run.sh; chmod 4755 demo/setuid; chmod 2755 demo/setgid
ln -sf plain.txt demo/link; ln -sf missing demo/broken; mkfifo demo/pipe
"""


class Case:
    def __init__(self, name, command, script, files=None, setup=None, env=None, history=(),
                 mask=(), allow=(), screenshots=None, expect=None, doc=""):
        self.name, self.command, self.script = name, command, script
        self.files, self.setup, self.env, self.history = files or {}, setup, env or {}, history
        self.mask = mask            # regexes whose matches are not compared
        self.allow = allow          # vornaconf.Rule: differences documented for this case
        self.screenshots = screenshots or {}  # snap name -> PNG name in docs/screenshots
        self.expect = expect or {}  # snap name -> check of each side's grid (a list of problems)
        self.doc = doc


CASES = [
    Case("bash_readline", "",
         doc="readline: type, move, delete and insert, recall with the up key, a line that wraps",
         history=["echo from the history file"],
         script=r"""
            snap prompt
            type echo hello wrold
            key Left 3; key BackSpace; key Right; type r
            snap edited
            key C-a; type command\s; key Return
            key Up; snap recalled
            key BackSpace 5; type there; key Return
            key Up 3; snap older
            key C-u; type echo $TERM; key Return
            type echo a line long enough to run past the right edge of the screen and on; key Return
            key Up; key C-a; key Right 5; type AND\s; snap wrapped
            key Return; snap done
         """,
         screenshots={"done": "bash.png"}),
    Case("curses_ops", "python3 ops.py",
         doc="ncurses: every cell, scrolling a region, inserting and deleting lines and characters, "
             "scrolling back, erasing in colour",
         files={"ops.py": CURSES_OPS},
         script=r"""
            snap fill
            key space; snap scroll
            key space; snap insert_lines
            key space; snap delete_lines
            key space; snap insert_chars
            key space; snap delete_chars
            key space; snap scroll_back
            key space; snap colour
            key space; snap done
         """),
    Case("ls_color", "ls --color=always demo; ls -F --color=always demo; ls -l --color=always /usr/share/doc | head -40",
         doc="ls with colours, backgrounds included, and scrolling in colour",
         setup=LS_SETUP, env={"LS_COLORS": LS_COLORS},
         script=r"""
            snap listing
            type clear; key Return; type ls -a --color=always demo; key Return
            snap again
         """,
         screenshots={"again": "listing.png"}),
    Case("less_paging", "less long.txt",
         doc="less: page forward and back, line by line, search with highlight, ends",
         files={"long.txt": LONG_TEXT},
         script=r"""
            snap first
            key space; snap forward
            key space; key Return 3; snap lines
            type b; snap back
            key Up 4; key Down; snap up
            type /match; key Return; snap search
            type g; snap top
            type G; snap bottom
            type q; snap quit
         """),
    Case("vi_edit", "vi edit.txt",
         doc="vim: move, append, delete a line, open a line at the end, scroll, write and quit",
         files={"edit.txt": EDIT_TEXT},
         script=r"""
            snap open
            type jjA more text; key Escape; snap append
            type jdd; snap delete
            type Go; type a new last line; key Escape; snap end
            key C-b; snap back
            type 10Gx; snap mid
            type :wq; key Return; snap quit
            type tail -n 3 edit.txt; key Return; snap saved
         """),
    Case("nano_edit", "nano edit.txt",
         doc="nano: type, cut and paste a line, page down, write, exit",
         files={"edit.txt": EDIT_TEXT},
         script=r"""
            snap open
            type Hello from Vorna.; key Return; snap typed
            key Down 2; key C-k; key Up; key C-u; snap paste
            key C-v; snap page
            key C-o; snap prompt
            key Return; snap written
            key C-x; snap quit
         """,
         screenshots={"typed": "nano.png"}),
    Case("dialog_menu", "dialog --menu 'Pick a fruit' 16 40 6 a Apple b Banana c Cherry d Date e Elder f Fig g Grape h Hazel",
         doc="dialog: a coloured menu, moved through with the down key beyond its visible part",
         script=r"""
            snap menu
            key Down 2; snap down
            key Down 5; snap scrolled
            key Up; snap up
            key Return; snap done
         """,
         screenshots={"menu": "dialog.png"}),
    # reset sends the entry's rs2: attributes and colours off, cursor shown,
    # home, clear; the prompt then comes back white on black.
    Case("reset_clean", "printf 'before\\n\\033[7m\\033[32;41m'; echo in colour",
         doc="reset after reverse video and colours: a clean white-on-black screen, the cursor home",
         expect={"reset": white_on_black(["42", "$"], (1, 2))},
         script=r"""
            snap coloured
            type reset; echo $((6 * 7)); key Return; until 42; snap reset
         """),
    # top shows the time, the load and the memory, which change from one
    # refresh to the next and between the two runs: numbers, with the blanks
    # that right-align them, are not compared, and the process list is one
    # sleeping process, the same in both.
    # On quitting, top moves the cursor to row 24 of 23, which scrolls in
    # Vorna and stops at the last row in tmux.
    Case("top_refresh", "sleep 600 & top -d 1 -p $!",
         allow=[Rule("cursor addressing below the last row scrolls in Vorna; tmux stops at the last row",
                     screen=lambda s: s.name == "quit" and scrolled_once_more(s))],
         doc="top: three refreshes of its header and a process list, then quit",
         mask=[r" *\d[\d.:]*"],
         script=r"""
            sleep 1.2; snap first
            sleep 1.2; snap second
            sleep 1.2; snap third
            type q; snap quit
         """),
]


# Differences every case may show, each with its reason (docs/terminfo.md).
COMMON_RULES = []


def rules(case):
    return list(case.allow) + COMMON_RULES


def by_name(name):
    for case in CASES:
        if case.name == name:
            return case
    raise KeyError("no case %r (cases: %s)" % (name, ", ".join(c.name for c in CASES)))
