/* SPDX-License-Identifier: MIT */
/*
 * -d DIR: each FILE's result written in DIR, as NAME.EXT (NAME being the
 * file's name without its folders and its last extension, EXT the
 * format's), or NAME-K.EXT for palette K of a lump, as the page names
 * its downloads.  A FILE that is a folder gives every file in it and in
 * its folders, in the order of their names byte by byte, folder by
 * folder, their results in the same folders under DIR; names that begin
 * with a dot are passed over, and so is DIR itself.  A failed file gives
 * its one line and the others still convert.
 *
 * Nothing partial is left: each result is written under this run's own
 * name in its folder and then renamed into place, and a signal that ends
 * the run removes it first.  Two files whose results would have the same
 * name in one folder, but for case, give NAME.EXT and NAME (1).EXT.  An
 * input of the run is never replaced: the file a result would replace is
 * looked up among the identities of the inputs, however it is named or
 * reached, and if it is one the result is refused.
 *
 * All is looked up in tables made for the run, by a hash, so that a run
 * stays linear in its files however its names repeat: the inputs'
 * identities; each result's name; and, for each name a result would
 * have without its " (n)", the next n to try.  They are sized by the
 * run's files, the one thing but an image's rows that palconv allocates,
 * so that a run of one file holds almost none of it.
 */
#include <cstdio>
#include <cstdlib>

#include "palconv.h"

enum {
	Namemax = 4096, /* a result's name, its NUL included, at most */
	Bufsize = 8192  /* the write buffer, that a text palette fits in */
};

/* a file of the run: its name, as given or as found in a folder, and
   where its result's folders under DIR and its own name start in it */
struct entry {
	char *path;
	std::size_t top;
	std::size_t name;
	int owned; /* whether path was allocated here */
};

static const struct format *as; /* the format written */
static const char *folder;      /* DIR */
static struct fileid dir_id;    /* its identity */
static int dir_known;           /* whether it has one */
static int status;              /* the run's, 1 after any failure */

static struct entry *inputs; /* the files */
static unsigned long count;  /* how many */
static unsigned long room;   /* how many inputs has room for */

static char *out;    /* a result's name, DIR/NAME.EXT */
static char *other;  /* another result's, to compare with it */
static char *temp;   /* the name each result is written under first */
static char *buffer; /* the write buffer */

/* The inputs' identities, each once: a table that grows, twice as many
   slots as identities or more */
struct idslot {
	struct fileid id;
	int used;
};
static struct idslot *ids;
static unsigned long idslots;
static unsigned long nids;

/* The results, by the hash of a name: a slot holds 1 + a file's index,
   or 0, and the n of its NAME (n).EXT, and the name's whole hash.  In
   results, each result written; in stems, each name without " (n)" that
   a result has had, and the n to try next for it.  Slots is a power of
   two, at least twice the files. */
struct slot {
	unsigned long file;
	unsigned long n;
	unsigned long hash;
};
static unsigned long slots;
static struct slot *results;
static struct slot *stems;

/* "palconv: no memory for WHAT", status 1 */
static void
no_memory(const char *what, unsigned long n, const char *after_n)
{
	std::fprintf(stderr, "palconv: no memory for %s", what);
	if (after_n != NULL) {
		commas(stderr, n);
		std::fputs(after_n, stderr);
	}
	std::fputc('\n', stderr);
	std::fflush(stderr);
	std::exit(1);
}

/* n bytes, or the run ends with what it was for */
static void *
allocate(std::size_t n, const char *what)
{
	void *p = std::malloc(n);

	if (p == NULL)
		no_memory(what, 0, NULL);
	return p;
}

/* "FILE: what", with the result's name in quotes if quoted, and the
   system's reason, on standard error; 0 */
static int
failed(const char *file, int quoted, const char *what)
{
	putname(stderr, file);
	std::fprintf(stderr, ": %s", what);
	if (quoted) {
		std::fputs(" '", stderr);
		putname(stderr, out);
		std::fputc('\'', stderr);
	}
	why(stderr);
	std::fflush(stderr);
	status = 1;
	return 0;
}

static char
lower(char c)
{
	return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

/* the hash of a name, but for the case of its letters */
static unsigned long
hash(const char *s)
{
	unsigned long h = 2166136261UL;

	for (; *s != '\0'; s++)
		h = ((h ^ (unsigned char)lower(*s)) * 16777619UL) &
		    0xFFFFFFFFUL;
	return h;
}

/* whether two names are the same but for case */
static int
same(const char *a, const char *b)
{
	for (; *a != '\0' && lower(*a) == lower(*b); a++, b++)
		;
	return *a == '\0' && *b == '\0';
}

/* the identities' hash, to a slot */
static unsigned long
id_slot(const struct fileid *id)
{
	unsigned long h = 2166136261UL;
	int i;

	for (i = 0; i < 4; i++)
		h = ((h ^ id->w[i]) * 16777619UL) & 0xFFFFFFFFUL;
	h ^= h >> 15;
	return h & (idslots - 1);
}

/* the slot of id, which is used if id is there */
static struct idslot *
find_id(const struct fileid *id)
{
	unsigned long s;

	for (s = id_slot(id); ids[s].used; s = (s + 1) & (idslots - 1))
		if (same_id(&ids[s].id, id))
			break;
	return &ids[s];
}

/* an input's identity, kept once however often it is given */
static void
add_id(const struct fileid *id)
{
	struct idslot *at;

	if (2 * (nids + 1) > idslots) {
		struct idslot *was = ids;
		unsigned long n = idslots;
		unsigned long i;

		if (idslots >= 0x40000000UL ||
		    2 * idslots > (std::size_t)-1 / sizeof *ids)
			no_memory("the inputs of ", nids + 1, " files");
		idslots = idslots == 0 ? 64 : 2 * idslots;
		ids = static_cast<struct idslot *>(
		        std::calloc((std::size_t)idslots, sizeof *ids));
		if (ids == NULL)
			no_memory("the inputs of ", nids + 1, " files");
		for (i = 0; i < n; i++)
			if (was[i].used)
				*find_id(&was[i].id) = was[i];
		std::free(was);
	}
	at = find_id(id);
	if (!at->used) {
		at->id = *id;
		at->used = 1;
		nids++;
	}
}

/* whether name is an input of this run, by the file it names */
static int
an_input(const char *name)
{
	struct fileid id;

	return nids > 0 && identify(name, &id) == Afile && find_id(&id)->used;
}

/* one more file of the run */
static void
add_input(const struct entry *one)
{
	if (count == room) {
		struct entry *more = NULL;
		unsigned long n = room == 0 ? 64 : 2 * room;

		if (room < 0x40000000UL && n <= (std::size_t)-1 / sizeof *more)
			more = static_cast<struct entry *>(std::realloc(
			        inputs, (std::size_t)n * sizeof *more));
		if (more == NULL)
			no_memory("the list of ", count + 1, " files");
		inputs = more;
		room = n;
	}
	inputs[count++] = *one;
}

/* the file's name without its folders */
static std::size_t
base(const char *file)
{
	std::size_t p = 0;
	std::size_t q;

	for (q = 0; file[q] != '\0'; q++)
		if (file[q] == '/' || file[q] == '\\' || file[q] == ':')
			p = q + 1;
	return p;
}

/* whether name ends in a folder's separator */
static int
slashed(const char *name, std::size_t n)
{
	return n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\');
}

/* n bytes at s onto to, a name at *at; 0 if they do not fit */
static int
put(char *to, std::size_t *at, const char *s, std::size_t n)
{
	std::size_t i;

	if (n >= Namemax - *at)
		return 0;
	for (i = 0; i < n; i++)
		to[(*at)++] = s[i];
	to[*at] = '\0';
	return 1;
}

/* a path: folder, then name, with a separator between */
static char *
joined(const char *dir, const char *name)
{
	std::size_t d = length(dir);
	std::size_t n = length(name);
	std::size_t slash = slashed(dir, d) ? 0 : 1;
	char *p = NULL;
	std::size_t i;

	if (d < (std::size_t)-1 / 2 - n)
		p = static_cast<char *>(std::malloc(d + slash + n + 1));
	if (p == NULL)
		no_memory("the names in a folder", 0, NULL);
	for (i = 0; i < d; i++)
		p[i] = dir[i];
	if (slash)
		p[d] = '/';
	for (i = 0; i <= n; i++)
		p[d + slash + i] = name[i];
	return p;
}

/* names compared byte by byte, for qsort */
static int
bytewise(const void *x, const void *y) // NOLINT: qsort's comparison
{
	const unsigned char *a = *static_cast<unsigned char *const *>(x);
	const unsigned char *b = *static_cast<unsigned char *const *>(y);

	for (; *a != '\0' && *a == *b; a++, b++)
		;
	return (int)*a - (int)*b;
}

/* a folder on the way down to the one walked */
struct above {
	struct fileid id;
	const struct above *up;
};

/*
 * The files of folder dir, and of the folders in it, added in the order
 * of their names byte by byte; top is where a path's part under the
 * folder FILE named starts.  The folder is read whole and closed before
 * any folder in it is opened.
 */
static void
walk(const char *dir, std::size_t top, const struct above *up)
{
	char **listed = NULL;
	std::size_t n = 0;
	std::size_t most = 0;
	std::size_t i;
	const char *name;

	if (!list_open(dir)) {
		failed(dir, 0, "unable to read the folder");
		return;
	}
	while ((name = list_next()) != NULL) {
		std::size_t size = length(name) + 1;
		char *copy;

		if (name[0] == '.')
			continue;
		if (n == most) {
			char **more = NULL;
			std::size_t grown = most == 0 ? 16 : 2 * most;

			if (grown > most &&
			    grown <= (std::size_t)-1 / sizeof *listed)
				more = static_cast<char **>(std::realloc(
				        listed, grown * sizeof *listed));
			if (more == NULL)
				no_memory("the listed in a folder", 0, NULL);
			listed = more;
			most = grown;
		}
		copy = static_cast<char *>(
		        allocate(size, "the listed in a folder"));
		for (i = 0; i < size; i++)
			copy[i] = name[i];
		listed[n++] = copy;
	}
	list_close();
	if (n > 1)
		std::qsort(listed, n, sizeof *listed, bytewise);
	for (i = 0; i < n; i++) {
		char *found = joined(dir, listed[i]);
		struct above here;
		const struct above *a;
		int what = identify(found, &here.id);

		if (what == Afolder) {
			for (a = up; a != NULL && !same_id(&a->id, &here.id);
			     a = a->up)
				;
			if (a != NULL) {
				no_why();
				failed(found, 0,
				       "a link to a folder it is in: not "
				       "walked again");
			} else if (!dir_known || !same_id(&here.id, &dir_id)) {
				here.up = up;
				walk(found, top, &here);
			}
			std::free(found);
		} else {
			if (what == Afile)
				add_id(&here.id);
			struct entry e;

			e.path = found;
			e.top = top;
			e.name = length(found) - length(listed[i]);
			e.owned = 1;
			add_input(&e);
		}
		std::free(listed[i]);
	}
	std::free(listed);
}

/* where a result's name, DIR/FOLDERS/NAME.EXT, has FOLDERS, and NAME */
struct parts {
	std::size_t where;
	std::size_t named;
};

/*
 * The result's name for file e, DIR/FOLDERS/NAME.EXT, with " (n)" before
 * its last extension for n above 0, into to, and its parts.  0 if it is
 * too long.
 */
static int
result(char *to, const struct entry *e, unsigned long n, struct parts *p)
{
	const char *name = e->path + e->name;
	const char *dot = NULL;
	const char *last = NULL;
	const char *q;
	const char *ext = as->ext;
	char digits[32];
	std::size_t at = 0;
	std::size_t d = length(folder);

	if (name[0] == '-' && name[1] == '\0')
		name = "stdin";
	for (q = name; *q != '\0'; q++)
		if (*q == '.' && q != name)
			dot = q;
	if (dot == NULL)
		dot = q;
	for (q = ext; *q != '\0'; q++)
		if (*q == '.')
			last = q;
	if (last == NULL)
		last = q;
	if (!put(to, &at, folder, d) ||
	    (!slashed(folder, d) && !put(to, &at, "/", 1)))
		return 0;
	p->where = at;
	if (!put(to, &at, e->path + e->top, e->name - e->top))
		return 0;
	p->named = at;
	if (!put(to, &at, name, (std::size_t)(dot - name)))
		return 0;
	if (given_k) {
		std::sprintf(digits, "-%lu", kth);
		if (!put(to, &at, digits, length(digits)))
			return 0;
	}
	if (!put(to, &at, ext, (std::size_t)(last - ext)))
		return 0;
	if (n > 0) {
		std::sprintf(digits, " (%lu)", n);
		if (!put(to, &at, digits, length(digits)))
			return 0;
	}
	return put(to, &at, last, length(last));
}

/* the slot of table whose name (out + where, of hash h) is the same, or
   the empty slot it would take; n 0 for a stem's */
static struct slot *
find(struct slot *table, const char *name, unsigned long h, int stem)
{
	unsigned long s;
	struct parts p;

	for (s = h & (slots - 1); table[s].file != 0; s = (s + 1) & (slots - 1))
		if (table[s].hash == h &&
		    result(other, &inputs[table[s].file - 1],
		           stem ? 0 : table[s].n, &p) &&
		    same(other + p.where, name))
			break;
	return &table[s];
}

/* the folders of the result in out made; 1 if they are there */
static int
folders(const char *file, const struct parts *at)
{
	std::size_t p;

	for (p = at->where; p < at->named; p++) {
		if (out[p] != '/')
			continue;
		out[p] = '\0';
		if (!make_folder(out)) {
			failed(file, 1, "unable to make the folder");
			out[p] = '/';
			return 0;
		}
		out[p] = '/';
	}
	return 1;
}

static unsigned long made; /* 1 + the file whose folders were made */

/* whether file i has its result in the folders made last */
static int
made_for(unsigned long i)
{
	const struct entry *a = &inputs[i];
	const struct entry *b;

	if (made == 0)
		return 0;
	b = &inputs[made - 1];
	std::size_t k;

	if (a->name - a->top != b->name - b->top)
		return 0;
	for (k = 0; k < a->name - a->top; k++)
		if (a->path[a->top + k] != b->path[b->top + k])
			return 0;
	return 1;
}

/* file i: read, written under this run's name, then renamed into place;
   1 if it converted */
static int
convert(unsigned long i)
{
	const struct entry *e = &inputs[i];
	const char *file = e->path;
	struct slot *stem;
	struct slot *at;
	struct parts part;
	unsigned long n;
	unsigned long h;
	std::size_t p;
	std::FILE *f;
	int ok;

	if (!readfile(file))
		return 0;
	/* NAME.EXT, or NAME (n).EXT where an earlier result took it, from
	   the n after the last that NAME.EXT's results had; room kept for
	   this run's name in its folder */
	if (!result(out, e, 0, &part) || part.named + 40 >= Namemax)
		return fail("the result's name would be too long");
	h = hash(out + part.where);
	stem = find(stems, out + part.where, h, 1);
	for (n = stem->file != 0 ? stem->n : 0;; n++) {
		if (!result(out, e, n, &part))
			return fail("the result's name would be too long");
		at = find(results, out + part.where, hash(out + part.where), 0);
		if (at->file == 0)
			break;
	}
	/* an input in its place is left there, and so is this file */
	if (an_input(out)) {
		putname(stderr, file);
		std::fputs(": '", stderr);
		putname(stderr, out);
		std::fputs("' is an input of this run: palconv will not "
		           "replace it\n",
		           stderr);
		std::fflush(stderr);
		return 0;
	}
	if (part.named > part.where && !made_for(i)) {
		if (!folders(file, &part))
			return 0;
		made = i + 1;
	}
	/* this run's name, in the result's own folder */
	for (p = 0; p < part.named; p++)
		temp[p] = out[p];
	std::sprintf(temp + part.named, "~palconv.%lu", run_id());
	doomed(temp);
	no_why();
	f = std::fopen(temp, as->binary ? "wb" : "w");
	ok = f != NULL;
	if (ok) {
		std::setvbuf(f, buffer, _IOFBF, Bufsize);
		as->write(f);
		ok = std::fflush(f) != EOF && !std::ferror(f);
		ok = std::fclose(f) != EOF && ok;
	}
	if (!ok || !replace_file(temp, out)) {
		discard(temp);
		doomed(NULL);
		return failed(file, 1, "unable to write");
	}
	doomed(NULL);
	at->file = i + 1;
	at->n = n;
	at->hash = hash(out + part.where);
	if (stem->file == 0) {
		stem->file = i + 1;
		stem->hash = h;
	}
	stem->n = n + 1;
	return 1;
}

/* a fault with DIR, before any file: what, DIR in quotes, status 1 */
static void
refused(const char *what)
{
	std::fprintf(stderr, "palconv: %s '", what);
	putname(stderr, folder);
	std::fputs("'\n", stderr);
	std::fflush(stderr);
	std::free(temp);
	std::exit(1);
}

/* a table of slots, or the run ends */
static struct slot *
table()
{
	void *p = NULL;

	if (slots <= (std::size_t)-1 / sizeof(struct slot))
		p = std::calloc((std::size_t)slots, sizeof(struct slot));
	if (p == NULL)
		no_memory("the names of ", count, " files");
	return static_cast<struct slot *>(p);
}

int
batch(const struct format *to, const char *dir, char **files, unsigned long n)
{
	unsigned long i;
	std::size_t at = 0;
	std::FILE *f;
	int ok;
	char name[40];

	as = to;
	folder = dir;
	temp = static_cast<char *>(allocate(Namemax, "a result's name"));
	/* this run's name for a result on its way, and whether DIR takes it */
	std::sprintf(name, "~palconv.%lu", run_id());
	if (dir[0] == '\0' || !put(temp, &at, dir, length(dir)) ||
	    (!slashed(dir, at) && !put(temp, &at, "/", 1)) ||
	    !put(temp, &at, name, length(name)))
		refused("no such folder:");
	batch_signals();
	doomed(temp);
	f = std::fopen(temp, "wb");
	ok = f != NULL && std::fclose(f) != EOF && std::remove(temp) == 0;
	doomed(NULL);
	if (!ok)
		refused("unable to write in the folder");
	out = static_cast<char *>(allocate(Namemax, "a result's name"));
	other = static_cast<char *>(allocate(Namemax, "a result's name"));
	buffer = static_cast<char *>(allocate(Bufsize, "a result"));
	dir_known = identify(dir, &dir_id) == Afolder;

	/* the run's files, and the identity of each, before any is read */
	for (i = 0; i < n; i++) {
		struct fileid id;
		struct entry e;
		char *file = files[i];
		int what = Nothing;

		if (file[0] == '-' && file[1] == '\0') {
			if (identify_stdin(&id))
				add_id(&id);
		} else {
			what = identify(file, &id);
		}
		if (what == Afolder) {
			struct above top;
			std::size_t k = length(file);

			top.id = id;
			top.up = NULL;
			if (!dir_known || !same_id(&id, &dir_id))
				walk(file, slashed(file, k) ? k : k + 1, &top);
			continue;
		}
		if (what == Afile)
			add_id(&id);
		e.path = file;
		e.top = e.name = base(file);
		e.owned = 0;
		add_input(&e);
	}

	for (slots = 16; slots < 2 * count && slots < 0x40000000UL; slots *= 2)
		;
	if (slots < 2 * count)
		no_memory("the names of ", count, " files");
	results = table();
	stems = table();
	for (i = 0; i < count; i++)
		if (!convert(i))
			status = 1;

	for (i = 0; i < count; i++)
		if (inputs[i].owned)
			std::free(inputs[i].path);
	std::free(inputs);
	std::free(ids);
	std::free(results);
	std::free(stems);
	std::free(out);
	std::free(other);
	std::free(temp);
	std::free(buffer);
	return status;
}
