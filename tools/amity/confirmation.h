#ifndef AMITY_CONFIRMATION_H
#define AMITY_CONFIRMATION_H

#include <QString>

namespace AmityTool
{

/**
 * Asks @p question on the terminal; true for yes. False without asking when
 * standard input or error is no terminal.
 */
bool askYes(const QString &question);
/**
 * Asks @p question on standard error and reads the answer from standard
 * input; true unless the answer says something other than yes (an empty
 * answer is yes). False at the end of input. For questions asked only at a
 * terminal, such as "Edit it again?" after a failed edit.
 */
bool askYesByDefault(const QString &question);
/**
 * Whether @p answer, typed at a question, says yes: it begins with "y" or
 * with the first letter of yes in the user's language ("j" in German).
 */
bool isYes(const QString &answer);

/**
 * Whether a change of @p changed of the @p total persons may go ahead: at
 * once when it is small (a tenth of them or fewer, or 20 or fewer) or
 * @p confirmed (--yes); otherwise only when the user says so at a terminal.
 * @p what names the change ("merging the suggestions"). Without a terminal,
 * @p error says to give --yes.
 */
bool confirmLargeChange(int changed, int total, bool confirmed, const QString &what,
                        QString *error);

} // namespace AmityTool

#endif
