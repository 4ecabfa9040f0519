#include "console/terminal.hpp"
#include "shell/menu.hpp"

// The program takes no arguments; whatever is given is ignored.
int main()
{
    zelbanik::console::screen out;
    zelbanik::console::answers in(out);
    zelbanik::shell::main_menu(out, in);
    out.flush();
    return 0;
}
