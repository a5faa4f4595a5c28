#ifndef AMITY_MESSAGEFILTER_H
#define AMITY_MESSAGEFILTER_H

#include <QString>

namespace AmityTool
{

/**
 * What the libraries log, shaped for a person at a terminal.
 *
 * Normally the vCard source's warnings about broken parts of a file become
 * one line per file once loading is done ("skipping 3 broken cards in
 * personal/old.vcf; amity check personal/old.vcf for details"), instead of a
 * line per broken line. --quiet drops the libraries' warnings altogether,
 * --verbose lets every message through, debug messages included.
 */
class MessageFilter
{
public:
    /** Installs the filter for the verbosity set with setVerbosity(). */
    static void install();
    /** Prints the one line per file for the broken parts reported so far, and forgets them. */
    static void reportBrokenFiles();
};

} // namespace AmityTool

#endif
