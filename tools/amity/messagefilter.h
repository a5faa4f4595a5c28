#ifndef AMITY_MESSAGEFILTER_H
#define AMITY_MESSAGEFILTER_H

#include <QString>
#include <QtGlobal>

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

    /**
     * While it exists, the data sources' warnings are held back instead of
     * printed: a command that asks a source for a change and fails says why
     * in its own error line, with reason(), rather than a log line followed
     * by a bare "failed". Warnings still held when it goes are printed then.
     */
    class SourceErrors
    {
    public:
        SourceErrors();
        ~SourceErrors();
        /**
         * The last warning held, said plainly: "the book "work" is read-only"
         * for a file the system refuses, else the source's own words with
         * paths relative to the address book folder. Empty when there is none.
         * The warnings are forgotten.
         */
        QString reason();

    private:
        Q_DISABLE_COPY(SourceErrors)
    };
};

} // namespace AmityTool

#endif
