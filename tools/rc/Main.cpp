// morvane_rc: the resource compiler. Turns resource scripts (.mvrc) into a C++ source that a
// module compiles in to carry its resources.
//
//   morvane_rc -o <out.cpp> [-d <out.d>] [-I <folder>]... <script.mvrc>...
//
// A fault in a script is reported as "file:line: error: message" and fails the run; the
// output is then not written (an old one is removed), so the build stops there.

#include "RcCompiler.h"
#include "RcWriter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
    int Usage()
    {
        std::cerr << "usage: morvane_rc -o <out.cpp> [-d <out.d>] [-I <folder>]... <script.mvrc>...\n";
        return 2;
    }

    bool WriteFile(const std::string& path, const std::string& text)
    {
        std::string temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out)
                return false;
            out << text;
            if (!out.flush())
                return false;
        }
        return std::rename(temporary.c_str(), path.c_str()) == 0;
    }

    std::string DepfileEscape(const std::string& path)
    {
        std::string out;
        for (char c : path)
        {
            if (c == ' ' || c == '#')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    }
}

int main(int argc, char** argv)
{
    std::string output;
    std::string depfile;
    std::vector<std::string> inputs;
    CRcCompiler compiler;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if ((arg == "-o" || arg == "-d" || arg == "-I") && i + 1 < argc)
        {
            std::string value = argv[++i];
            if (arg == "-o")
                output = value;
            else if (arg == "-d")
                depfile = value;
            else
                compiler.AddIncludeFolder(value);
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            return Usage();
        }
        else
        {
            inputs.push_back(arg);
        }
    }
    if (output.empty() || inputs.empty())
        return Usage();

    for (const std::string& input : inputs)
        compiler.CompileFile(input);
    compiler.Finish();
    if (!compiler.Errors().empty())
    {
        for (const std::string& error : compiler.Errors())
            std::cerr << error << "\n";
        std::remove(output.c_str());
        return 1;
    }

    if (!WriteFile(output, CRcWriter::Source(compiler.Resources(), inputs)))
    {
        std::cerr << output << ": error: cannot write the output\n";
        return 1;
    }
    if (!depfile.empty())
    {
        std::string text = DepfileEscape(output) + ":";
        for (const std::string& dependency : compiler.Dependencies())
            text += " \\\n  " + DepfileEscape(dependency);
        text += "\n";
        if (!WriteFile(depfile, text))
        {
            std::cerr << depfile << ": error: cannot write the dependency file\n";
            return 1;
        }
    }
    return 0;
}
