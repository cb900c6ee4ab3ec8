#pragma once

class QLineEdit;

namespace qvn {

// After a refused value: the focus back in its box with the text selected,
// so what is typed next replaces it.
void Refocus_Refused_Box(QLineEdit* box);

} // namespace qvn
