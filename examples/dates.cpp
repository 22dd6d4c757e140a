// The dates of a text with zelch.hpp: the first with its parts, all of
// them, then the text with every date written day first.
#include <iostream>
#include <string_view>

#include "zelch.hpp"

int main() try {
    zelch::Regex date(R"((\d{4})-(\d\d)-(\d\d))");
    std::string_view text = "released 2015-12-28, patched 2016-01-04";

    if (std::optional<zelch::Match> m = date.find(text))
        std::cout << "match at " << m->position() << ": " << m->str() << " (year " << (*m)[1] << ", month " << (*m)[2]
                  << ", day " << (*m)[3] << ")\n";
    for (const zelch::Match& m : date.find_all(text)) std::cout << "date: " << m.str() << '\n';
    std::cout << date.replace_all(text, "$3.$2.$1") << '\n';

    // Errors: an exception, or a status when asked for one.
    try {
        zelch::Regex bad("(unclosed");
    } catch (const zelch::Error& e) {
        std::cout << "error: " << e.what() << '\n';
    }
    zelch::Status st;
    zelch::Regex quiet("a{2,1}", "", st);
    std::cout << "status " << st.code << " at offset " << st.offset << '\n';
    return 0;
} catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
}
