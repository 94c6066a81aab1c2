// The high-score table: the score server's answer to a fetch, shown inside the game's own
// document "data/high_scores.pml" (its title, its look, its Back button). The answer comes
// over plain HTTP from a peer nobody vouches for, so it is data and never part of the game:
// it may hold only the plain mark-up of text and tables with class attributes, no file name,
// control, game element or event attribute; it is read within tight bounds and built with
// event attributes switched off, and only its body's content moves into the game's document.
//
//     <pml><body><table><tr><th>Settler</th></tr><tr class="mine"><td>Ann</td></tr></table></body></pml>
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>

namespace KIV::Core
{
class Stream;
}

class ScoreTable
{
public:
    static const std::size_t MAX_SIZE = 256 * 1024;  // bytes of the answer
    static const int MAX_DEPTH = 16;                 // nesting of its elements
    static const std::size_t MAX_NODES = 20000;      // its elements and texts

    // True when the mark-up is a table the game may show; otherwise false, with the cause in
    // error ("line 3: ..." for mark-up that does not parse).
    static bool Check(const std::string& pml, std::string& error);

    // Reads the answer to its end, checks it and shows data/high_scores.pml, focused and
    // with the menu keys, its element "scores" holding the answer's content. False, with a
    // log line, when the answer is refused or a document does not load; nothing is shown then.
    static bool Show(KIV::Core::Stream* answer);
};
