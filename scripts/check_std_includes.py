#!/usr/bin/env python3
"""Refuses a file that uses a standard library name without its header.

The test build force-includes every standard header, so a missing
#include <...> no longer fails a compile; this check takes that job over.
A use is `std::name` (a nested namespace such as std::chrono counts as a
whole) or one of the C names below used unqualified. It is satisfied when a
header that declares the name is in the file's include closure: the
angle-bracket headers the file includes, and those of every project header
it includes with quotes, followed transitively. Standard headers are not
followed, except for the includes the standard itself makes them carry
(folded into the table). Comments and literals are ignored.

  --self-test  checks the checker on a few in-memory files.
  --root DIR   checks the tree at DIR instead of this project (the check's
               own test runs it on fixture trees).

A tree in which it finds no source file fails: it would pass on nothing.
"""
import os
import re
import sys

from check_includes import ROOT, SOURCE_EXT, read_table, walk

EXTRA_TOPS = ('tests', 'bench', 'tools', 'fuzz')

# header: the std:: names it declares. A name declared by several headers
# is listed under each; the first listed is the one a fault asks for.
STD = {
    'algorithm': '''adjacent_find all_of any_of binary_search clamp copy copy_backward
        copy_if copy_n count count_if equal equal_range fill fill_n find find_end
        find_first_of find_if find_if_not for_each for_each_n generate generate_n
        includes inplace_merge is_heap is_partitioned is_permutation is_sorted
        is_sorted_until iter_swap lexicographical_compare lower_bound make_heap max
        max_element merge min min_element minmax minmax_element mismatch
        next_permutation none_of nth_element partial_sort partial_sort_copy
        partition partition_copy partition_point pop_heap prev_permutation
        push_heap remove remove_copy remove_copy_if remove_if replace replace_copy
        replace_copy_if replace_if reverse reverse_copy rotate rotate_copy sample
        search search_n set_difference set_intersection set_symmetric_difference
        set_union shift_left shift_right shuffle sort sort_heap stable_partition
        stable_sort swap_ranges transform unique unique_copy upper_bound move
        move_backward''',
    'any': 'any any_cast bad_any_cast make_any',
    'array': 'array to_array',
    'atomic': '''atomic atomic_flag atomic_ref atomic_thread_fence atomic_signal_fence
        memory_order memory_order_relaxed memory_order_consume memory_order_acquire
        memory_order_release memory_order_acq_rel memory_order_seq_cst''',
    'bit': '''bit_cast bit_ceil bit_floor bit_width countl_one countl_zero countr_one
        countr_zero endian has_single_bit popcount rotl rotr''',
    'bitset': 'bitset',
    'cctype': '''isalnum isalpha isblank iscntrl isdigit isgraph islower isprint
        ispunct isspace isupper isxdigit tolower toupper''',
    'cerrno': 'errno',
    'charconv': 'chars_format from_chars from_chars_result to_chars to_chars_result',
    'chrono': 'chrono chrono_literals',
    'cinttypes': 'imaxabs imaxdiv strtoimax strtoumax',
    'clocale': 'lconv localeconv setlocale',
    'cmath': '''abs acos acosh asin asinh atan atan2 atanh cbrt ceil copysign cos
        cosh erf erfc exp exp2 expm1 fabs fdim floor fma fmax fmin fmod
        fpclassify frexp hypot ilogb isfinite isgreater isinf isless isnan
        isnormal isunordered lerp ldexp lgamma llrint llround log log10 log1p log2
        logb lrint lround modf nan nanf nanl nearbyint nextafter nexttoward pow
        remainder remquo rint round scalbln scalbn signbit sin sinh sqrt tan tanh
        tgamma trunc float_t double_t''',
    'compare': '''partial_ordering strong_ordering weak_ordering compare_three_way
        three_way_comparable''',
    'concepts': '''convertible_to derived_from floating_point integral same_as
        signed_integral unsigned_integral''',
    'condition_variable': 'condition_variable condition_variable_any cv_status',
    'csetjmp': 'jmp_buf longjmp',
    'csignal': 'raise sig_atomic_t signal',
    'cstdarg': 'va_list',
    'cstddef': 'byte max_align_t nullptr_t ptrdiff_t size_t',
    'cstdint': '''int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t
        int_least8_t int_least16_t int_least32_t int_least64_t uint_least8_t
        uint_least16_t uint_least32_t uint_least64_t int_fast8_t int_fast16_t
        int_fast32_t int_fast64_t uint_fast8_t uint_fast16_t uint_fast32_t
        uint_fast64_t intmax_t uintmax_t intptr_t uintptr_t''',
    'cstdio': '''FILE fclose feof ferror fflush fgetc fgets fopen fprintf fputc fputs
        fread fscanf fseek ftell fwrite getc perror printf putc puts remove rename
        rewind size_t snprintf sprintf sscanf tmpfile vfprintf vprintf vsnprintf''',
    'cstdlib': '''abort abs atexit atof atoi atol atoll bsearch calloc div exit
        free getenv labs llabs malloc qsort quick_exit rand realloc size_t srand
        strtod strtof strtol strtold strtoll strtoul strtoull system''',
    'cstring': '''memchr memcmp memcpy memmove memset size_t strcat strchr strcmp
        strcpy strcspn strerror strlen strncat strncmp strncpy strpbrk strrchr
        strspn strstr strtok''',
    'ctime': '''clock clock_t difftime gmtime localtime mktime size_t strftime time
        time_t timespec tm''',
    'cwchar': 'mbstate_t size_t wcslen',
    'cwctype': 'iswalpha iswdigit iswspace towlower towupper wint_t',
    'deque': 'deque erase erase_if',
    'exception': '''current_exception exception exception_ptr make_exception_ptr
        nested_exception rethrow_exception rethrow_if_nested terminate
        throw_with_nested uncaught_exceptions''',
    'filesystem': 'filesystem',
    'forward_list': 'erase erase_if forward_list',
    'fstream': '''basic_filebuf basic_fstream basic_ifstream basic_ofstream filebuf
        fstream ifstream ofstream''',
    'functional': '''bind bind_front bit_and bit_or bit_xor divides equal_to function
        greater greater_equal hash identity invoke less less_equal logical_and
        logical_not logical_or minus modulus multiplies negate not_equal_to not_fn
        plus ref cref reference_wrapper''',
    'future': 'async future future_error future_status launch packaged_task promise shared_future',
    'initializer_list': 'initializer_list',
    'iomanip': '''get_time put_time quoted resetiosflags setbase setfill setiosflags
        setprecision setw''',
    'ios': '''boolalpha dec defaultfloat fixed hex hexfloat ios ios_base left noboolalpha
        noshowpoint noshowpos noskipws nouppercase oct right scientific showbase
        showpoint showpos skipws streamoff streamsize uppercase''',
    'iosfwd': 'streampos',
    'iostream': 'cerr cin clog cout',
    'istream': 'basic_iostream basic_istream iostream istream ws',
    'iterator': '''advance back_inserter back_insert_iterator bidirectional_iterator_tag
        distance forward_iterator_tag front_inserter inserter input_iterator_tag
        istream_iterator istreambuf_iterator iterator_traits make_move_iterator
        make_reverse_iterator move_iterator next ostream_iterator
        ostreambuf_iterator output_iterator_tag prev random_access_iterator_tag
        reverse_iterator''',
    'limits': 'float_denorm_style float_round_style numeric_limits',
    'list': 'erase erase_if list',
    'map': 'erase_if map multimap',
    'memory': '''addressof align allocate_shared allocator allocator_traits
        assume_aligned bad_weak_ptr const_pointer_cast construct_at default_delete
        destroy destroy_at destroy_n dynamic_pointer_cast enable_shared_from_this
        make_shared make_shared_for_overwrite make_unique make_unique_for_overwrite
        owner_less pointer_traits reinterpret_pointer_cast shared_ptr
        static_pointer_cast to_address uninitialized_copy uninitialized_copy_n
        uninitialized_default_construct uninitialized_fill uninitialized_fill_n
        uninitialized_move uninitialized_value_construct unique_ptr weak_ptr''',
    'memory_resource': 'pmr',
    'mutex': '''adopt_lock call_once defer_lock lock lock_guard mutex once_flag
        recursive_mutex recursive_timed_mutex scoped_lock timed_mutex try_lock
        try_to_lock unique_lock''',
    'new': '''align_val_t bad_alloc bad_array_new_length destroying_delete launder
        nothrow nothrow_t set_new_handler''',
    'numbers': 'numbers',
    'numeric': '''accumulate adjacent_difference exclusive_scan gcd inclusive_scan
        inner_product iota lcm midpoint partial_sum reduce transform_exclusive_scan
        transform_inclusive_scan transform_reduce''',
    'optional': 'bad_optional_access make_optional nullopt nullopt_t optional',
    'ostream': 'basic_ostream endl ends flush ostream',
    'queue': 'priority_queue queue',
    'random': '''bernoulli_distribution default_random_engine discrete_distribution
        minstd_rand mt19937 mt19937_64 normal_distribution random_device seed_seq
        uniform_int_distribution uniform_real_distribution''',
    'ranges': 'ranges views',
    'ratio': 'ratio',
    'regex': '''cmatch match_results regex regex_match regex_replace regex_search smatch
        sregex_iterator''',
    'set': 'erase_if multiset set',
    'shared_mutex': 'shared_lock shared_mutex shared_timed_mutex',
    'source_location': 'source_location',
    'span': 'as_bytes as_writable_bytes dynamic_extent span',
    'sstream': 'istringstream ostringstream stringbuf stringstream',
    'stack': 'stack',
    'stdexcept': '''domain_error invalid_argument length_error logic_error
        out_of_range overflow_error range_error runtime_error underflow_error''',
    'streambuf': 'basic_streambuf streambuf',
    'string': '''basic_string char_traits erase erase_if getline stod stof stoi stol
        stold stoll stoul stoull string string_literals to_string to_wstring
        u16string u32string u8string wstring''',
    'string_view': '''basic_string_view string_view string_view_literals u16string_view
        u32string_view u8string_view wstring_view''',
    'system_error': '''errc error_category error_code error_condition generic_category
        system_category system_error''',
    'thread': 'jthread this_thread thread',
    'tuple': '''apply forward_as_tuple get ignore make_from_tuple make_tuple tie tuple
        tuple_cat tuple_element tuple_size''',
    'typeindex': 'type_index',
    'typeinfo': 'bad_cast bad_typeid type_info',
    'unordered_map': 'erase_if unordered_map unordered_multimap',
    'unordered_set': 'erase_if unordered_multiset unordered_set',
    'utility': '''as_const cmp_equal cmp_greater cmp_less declval exchange forward
        in_place in_place_t index_sequence integer_sequence make_index_sequence
        make_pair move pair piecewise_construct swap to_underlying unreachable''',
    'variant': 'get_if holds_alternative monostate variant visit',
    'vector': 'erase erase_if vector',
}

# <type_traits> names, by pattern rather than by list.
TRAITS = re.compile(r'(?:is|has)_\w+|(?:add|remove|make|common|decay|enable_if|'
                    r'conditional|underlying_type|invoke_result|integral_constant|'
                    r'bool_constant|true_type|false_type|void_t|type_identity|'
                    r'aligned_storage|is_constant_evaluated)\w*$')

# Declared by more headers than the table's rows say, because the standard
# has those headers include or redeclare it: (names, headers).
ALSO = [
    # Available from every container and string header too.
    ('begin end cbegin cend rbegin rend crbegin crend size ssize empty data',
     'iterator array deque forward_list list map regex set span string string_view '
     'unordered_map unordered_set vector'),
    ('initializer_list', 'algorithm array deque forward_list list map queue random '
     'regex set stack string unordered_map unordered_set utility valarray vector'),
    ('hash', 'bitset coroutine memory optional string string_view system_error thread '
     'typeindex variant vector'),
    ('char_traits', 'iosfwd'),
    ('get tuple_element tuple_size', 'utility array'),
    ('get', 'variant ranges'),
    # The stream classes derive from basic_ios, so their headers bring <ios>.
    (STD['ios'], 'iostream istream ostream fstream sstream'),
    (STD['istream'] + ' ' + STD['ostream'], 'iostream'),
    ('istream ostream', 'iosfwd fstream sstream'),
    ('streampos', 'ios iostream istream ostream fstream sstream'),
    (STD['cstdint'], 'cinttypes'),
]

# Overloads that live in different headers, told apart by argument count.
BY_ARITY = {
    'move': {1: ('utility',), 3: ('algorithm',)},
    'remove': {1: ('cstdio',), 3: ('algorithm',)},
}

# Nested namespaces whose names come from several headers: 'ns::name' ->
# headers. A std::pmr container comes with its container's header too.
NESTED = {f'pmr::{name}': (header, 'memory_resource') for name, header in (
    ('vector', 'vector'), ('string', 'string'), ('u16string', 'string'), ('map', 'map'),
    ('set', 'set'), ('deque', 'deque'), ('list', 'list'),
    ('unordered_map', 'unordered_map'), ('unordered_set', 'unordered_set'))}
NESTED_DEFAULT = {'pmr': ('memory_resource',), 'ranges': None}
# Nested namespaces whose names all come from one header (the table's row).
NAMESPACES = {'chrono', 'filesystem', 'this_thread', 'numbers', 'views'}

# C names the code uses unqualified: name -> headers (the C forms count).
C_NAMES = {}
for _name in STD['cstdint'].split():
    C_NAMES[_name] = 'cstdint cinttypes stdint.h inttypes.h'
for _name in re.findall(r'\w+', '''INT8_MAX INT8_MIN INT16_MAX INT16_MIN INT32_MAX
        INT32_MIN INT64_MAX INT64_MIN UINT8_MAX UINT16_MAX UINT32_MAX UINT64_MAX
        INTPTR_MAX UINTPTR_MAX SIZE_MAX PTRDIFF_MAX PTRDIFF_MIN INTMAX_MAX UINTMAX_MAX'''):
    C_NAMES[_name] = 'cstdint cinttypes stdint.h inttypes.h'
for _name in '''CHAR_BIT CHAR_MAX CHAR_MIN SCHAR_MAX SCHAR_MIN UCHAR_MAX SHRT_MAX SHRT_MIN
        USHRT_MAX INT_MAX INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX LLONG_MAX
        LLONG_MIN ULLONG_MAX'''.split():
    C_NAMES[_name] = 'climits limits.h'
for _name in 'FLT_MAX FLT_MIN FLT_EPSILON DBL_MAX DBL_MIN DBL_EPSILON'.split():
    C_NAMES[_name] = 'cfloat float.h'
C_NAMES['size_t'] = 'cstddef cstdio cstdlib cstring ctime cwchar cuchar ' \
    'stddef.h stdio.h stdlib.h string.h time.h wchar.h uchar.h'
C_NAMES['ptrdiff_t'] = 'cstddef stddef.h'
C_NAMES['max_align_t'] = 'cstddef stddef.h'
for _name in STD['cstring'].split():
    if _name != 'size_t':
        C_NAMES[_name] = 'cstring string.h'
for _name in '''acos asin atan atan2 cbrt ceil copysign cos exp exp2 fabs floor fmax
        fmin fmod hypot ldexp llround log log10 log2 lround nearbyint pow round
        sin sqrt tan trunc HUGE_VAL HUGE_VALF INFINITY NAN'''.split():
    C_NAMES[_name] = 'cmath math.h'
for _name in 'malloc calloc realloc free'.split():
    C_NAMES[_name] = 'cstdlib stdlib.h'
C_NAMES['errno'] = 'cerrno errno.h'
# Unqualified C names that must be a call to count (they are common words).
C_CALLS = {n for n, h in C_NAMES.items() if h.startswith(('cmath', 'cstring', 'cstdlib'))
           and n.islower()}


def build_table():
    """std name -> tuple of acceptable headers, preferred first."""
    table = {}
    for header, names in STD.items():
        for name in names.split():
            table.setdefault(name, []).append(header)
    for names, headers in ALSO:
        for name in names.split():
            row = table.setdefault(name, [])
            row.extend(h for h in headers.split() if h not in row)
    for name, by_count in BY_ARITY.items():
        table[name] = [h for _, headers in sorted(by_count.items()) for h in headers]
    return {name: tuple(headers) for name, headers in table.items()}


TABLE = build_table()

# Comments, literals, and numbers (whose digit separators look like quotes).
TOKEN = re.compile(r'''//[^\n]*|/\*.*?\*/|R"([^()\\\s]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"'''
                   r'''|'(?:\\.|[^'\\\n])*'|\d(?<!\w\d)\w*(?:'\w+)+''', re.S)
ANGLE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*<([^>\n]+)>', re.M)
QUOTE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)
# No leading \b: it would cost the search its literal prefix; qualified()
# looks at what precedes instead.
STD_USE = re.compile(r'std::(\w+)(?:::(\w+))?')
WORD = re.compile(r'[A-Za-z_]\w*')
C_USE = {name: re.compile(name + r'\b(\s*\()?') for name in C_NAMES}
CALL = re.compile(r'\s*\(')


def strip(text):
    """(text without comments, text without comments or literals); lines kept."""
    kept, bare, at = [], [], 0
    for m in TOKEN.finditer(text):
        s = m.group(0)
        kept.append(text[at:m.start()])
        bare.append(text[at:m.start()])
        at = m.end()
        if s[0] == '/':
            s = ' ' + '\n' * s.count('\n')
        kept.append(s)
        bare.append('""' + '\n' * s.count('\n') if s[0] in 'R"\'' else s)
    kept.append(text[at:])
    bare.append(text[at:])
    return ''.join(kept), ''.join(bare)


def arity(code, at):
    """Number of arguments of the call whose name ends at `at`, or None."""
    m = CALL.match(code, at)
    if not m:
        return None
    depth, commas, empty = 0, 0, True
    for i in range(m.end(), min(len(code), m.end() + 2000)):
        ch = code[i]
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            if depth == 0:
                return 0 if empty else commas + 1
            depth -= 1
        elif ch == ',' and depth == 0:
            commas += 1
        if not ch.isspace():
            empty = False
    return None


def qualified(code, at):
    """Whether the name at `at` is a member, or qualified by a namespace or
    class of its own (a leading :: alone is the global namespace)."""
    before = code[max(0, at - 3):at]
    if before[-1:].isalnum() or before[-1:] in ('_', '$', '.') or before.endswith('->'):
        return True
    return before[1:] == '::' and (before[0].isalnum() or before[0] in '_>')


class Checker:
    def __init__(self, read):
        self.read = read        # relpath -> text, or None when absent
        self.direct = {}        # relpath -> (angle headers, quoted relpaths)
        self.stripped = {}      # relpath -> strip(text)

    def strip(self, rel):
        if rel not in self.stripped:
            self.stripped[rel] = strip(self.read(rel))
        return self.stripped[rel]

    def includes(self, rel):
        if rel not in self.direct:
            text = self.read(rel)
            if text is None:
                self.direct[rel] = (set(), [])
            else:
                code = self.strip(rel)[0]
                quoted = []
                for inc in QUOTE.findall(code):
                    for base in self.search_path(rel):
                        cand = os.path.normpath(os.path.join(base, inc)).replace(os.sep, '/')
                        if self.read(cand) is not None:
                            quoted.append(cand)
                            break
                self.direct[rel] = (set(ANGLE.findall(code)), quoted)
        return self.direct[rel]

    @staticmethod
    def search_path(rel):
        # As the compiler looks: the file's folder, then the build's folders.
        path = [os.path.dirname(rel), '']
        if rel.startswith('tests/'):
            path.append('tests')
        return path

    def closure(self, rel):
        seen, todo, headers = {rel}, [rel], set()
        while todo:
            angle, quoted = self.includes(todo.pop())
            headers |= angle
            for q in quoted:
                if q not in seen:
                    seen.add(q)
                    todo.append(q)
        return headers

    def check(self, rel):
        code = self.strip(rel)[1]
        have = self.closure(rel)
        faults, done = [], set()

        def need(key, shown, headers, pos):
            if key in done:
                return
            done.add(key)
            line = code.count('\n', 0, pos) + 1
            if headers is None:
                faults.append(f'{rel}:{line}: {shown} is not in the table; '
                              'add it to the table in check_std_includes.py')
            elif not any(h in have for h in headers):
                faults.append(f'{rel}:{line}: {shown} needs <{headers[0]}>')

        for m in STD_USE.finditer(code):
            if qualified(code, m.start()):
                continue
            name, inner = m.group(1), m.group(2)
            if name in NESTED_DEFAULT and inner:
                key = f'{name}::{inner}'
                need(key, 'std::' + key, NESTED.get(key, NESTED_DEFAULT[name]), m.start())
                continue
            if name in NAMESPACES:
                shown = f'std::{name}::{inner}' if inner else f'std::{name}'
                need(name, shown, TABLE[name], m.start())
                continue
            headers = TABLE.get(name)
            if headers is None and TRAITS.match(name):
                headers = ('type_traits',)
            if name in BY_ARITY and not inner:
                n = arity(code, m.end())
                if n in BY_ARITY[name]:
                    headers = BY_ARITY[name][n]
                    name = f'{name}/{n}'
            need(name, 'std::' + name.split('/')[0], headers, m.start())
        for name in sorted(C_NAMES.keys() & set(WORD.findall(code))):
            for m in C_USE[name].finditer(code):
                if qualified(code, m.start()):
                    continue
                # Every C function here takes arguments: round() is ours.
                if name in C_CALLS and (not m.group(1) or arity(code, m.start(1)) == 0):
                    continue
                need('::' + name, name, tuple(C_NAMES[name].split()), m.start())
        return faults


def project_files(root):
    folders = read_table(root)[0].values()
    tops = sorted(set(f.split('/')[0] for f in folders) | set(EXTRA_TOPS))
    for top in tops:
        for dirpath, dirs, files in walk(os.path.join(root, top)):
            dirs.sort()
            for fn in sorted(files):
                if fn.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, fn), root).replace(os.sep, '/')


def disk_reader(root):
    cache = {}

    def read(rel):
        if rel not in cache:
            path = os.path.join(root, rel)
            if rel.startswith('..') or not os.path.isfile(path):
                cache[rel] = None
            else:
                with open(path, encoding='utf-8', errors='replace') as f:
                    cache[rel] = f.read()
        return cache[rel]
    return read


def self_test():
    files = {
        'base/a.h': '#include <vector>\nstd::vector<int> v;\n',
        'base/b.cpp': '#include "base/a.h"\nstd::vector<int> w;\n',
        'base/c.cpp': '#include <cstring>\nstd::string s;\nuint32_t n;\n'
                      'void f(char* p) { memcpy(p, p, 1); }\n',
        'base/d.cpp': '// std::map<int, int> m;\nconst char* s = "std::set<int>";\n'
                      '/* uint8_t\n */ auto x = 1\'000; char c = \'"\'; int floor = 0;\n',
        'base/e.cpp': '#include <string>\nstd::frobnicate(); std::string::npos;\n',
        'tests/base/f.cpp': '#include "base/a.h"\n#include "base/g.h"\n'
                            'std::vector<int> v; size_t n;\n',
        'tests/base/g.h': '#include <cstddef>\n',
    }
    checker = Checker(files.get)
    got = {rel: checker.check(rel) for rel in files}
    want = {
        'base/a.h': [],
        'base/b.cpp': [],
        'base/c.cpp': ['base/c.cpp:2: std::string needs <string>',
                       'base/c.cpp:3: uint32_t needs <cstdint>'],
        'base/d.cpp': [],
        'base/e.cpp': ['base/e.cpp:2: std::frobnicate is not in the table; '
                       'add it to the table in check_std_includes.py'],
        'tests/base/f.cpp': [],
        'tests/base/g.h': [],
    }
    bad = [f'{rel}: got {got[rel]}, want {want[rel]}' for rel in files if got[rel] != want[rel]]
    for b in bad:
        print(b, file=sys.stderr)
    return 1 if bad else 0


def main(argv):
    root = ROOT
    if argv == ['--self-test']:
        return self_test()
    if argv[:1] == ['--root'] and len(argv) == 2:
        root = argv[1]
    elif argv:
        print(__doc__, file=sys.stderr)
        return 2
    checker = Checker(disk_reader(root))
    bad, checked = [], 0
    try:
        for rel in project_files(root):
            bad += checker.check(rel)
            checked += 1
    except OSError as e:
        print(f'check_std_includes: {e}', file=sys.stderr)
        return 2
    if not checked:
        print(f'check_std_includes: no source file under {root}: nothing checked',
              file=sys.stderr)
        return 2
    for b in bad:
        print(b, file=sys.stderr)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
