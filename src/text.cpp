/* SPDX-License-Identifier: MIT */
/*
 * The text palettes: GIMP's (.gpl), with Aseprite's alpha; the hex list
 * (.hex); and Paint.NET's (.txt).  Each is read a line at a time with
 * readline() and written with printf to a text stream, so that its lines
 * end as the platform's do.
 */
#include <cstdio>

#include "palconv.h"

/* --- GIMP palette (.gpl) -------------------------------------------------- */

/*
 * "GIMP Palette", then Name:, Columns: and # comment lines, Aseprite's
 * "Channels: RGBA", and a line a colour: three numbers from 0 to 255 (four
 * with RGBA, alpha last), then its name, if it has one.
 */
int
read_gpl()
{
	const char *p;
	int channels = 3;
	int r = readline();

	if (r < 0)
		return 0;
	if (r == 0 || (p = after(skip(text), "GIMP Palette")) == NULL ||
	    !empty(p))
		return fault("not a GIMP palette: line 1 must be GIMP Palette");
	while ((r = readline()) > 0) {
		unsigned char v[4];
		int i;

		p = skip(text);
		if (*p == '\0' || *p == '#' || after(p, "Columns:") != NULL)
			continue;
		if (after(p, "Name:") != NULL) {
			p += 5;
			setname(pal.title, p, length(p));
			continue;
		}
		if (after(p, "Channels:") != NULL) {
			p = skip(p + 9);
			if (after(p, "RGBA") != NULL && empty(p + 4))
				channels = 4;
			else if (after(p, "RGB") != NULL && empty(p + 3))
				channels = 3;
			else
				return fault("Channels: must be RGB or RGBA");
			continue;
		}
		v[3] = 255;
		for (i = 0; i < channels; i++) {
			unsigned n = 0;
			unsigned digits = 0;

			p = skip(p);
			for (; *p >= '0' && *p <= '9'; p++, digits++)
				if (n <= 255)
					n = n * 10 + (unsigned)(*p - '0');
			if (digits == 0 || n > 255 ||
			    (*p != '\0' && !blank(*p)))
				return fault(
				        channels == 3
				                ? "expected three numbers "
				                  "from 0 to 255, then a name"
				                : "expected four numbers "
				                  "from 0 to 255 (Channels: "
				                  "RGBA), then a name");
			v[i] = (unsigned char)n;
		}
		if (!add(v, v[3]))
			return 0;
		p = skip(p);
		setname(lastname(), p, length(p));
	}
	return r == 0 && none();
}

/* v in decimal at p; the end.  A palette of 256 lines is written a line
   at a time: printf's formatting was most of the time a folder of them
   took with -d. */
static char *
decimal(char *p, unsigned v)
{
	char d[8];
	int n = 0;

	do {
		d[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v > 0);
	while (n > 0)
		*p++ = d[--n];
	return p;
}

/* a component from 0 to 255 at p, as %3d writes it; the end */
static char *
three(char *p, unsigned v)
{
	if (v < 100)
		*p++ = ' ';
	if (v < 10)
		*p++ = ' ';
	return decimal(p, v);
}

/* s at p, without its NUL; the end */
static char *
copy(char *p, const char *s)
{
	while (*s != '\0')
		*p++ = *s++;
	return p;
}

void
write_gpl(std::FILE *out)
{
	std::size_t n;
	const char *name = title(&n);
	int rgba = alpha();
	unsigned i;

	std::fprintf(out, "GIMP Palette\nName: %s\nColumns: 16\n%s#\n", name,
	             rgba ? "Channels: RGBA\n" : "");
	for (i = 0; i < pal.n; i++) {
		const unsigned char *c = pal.rgba[i];
		char row[16 + 1 + Namesize + 2];
		char *p = row;
		int k;

		for (k = 0; k < (rgba ? 4 : 3); k++) {
			if (k > 0)
				*p++ = ' ';
			p = three(p, c[k]);
		}
		*p++ = '\t';
		if (nameof(i)[0] != '\0')
			p = copy(p, nameof(i));
		else
			p = decimal(copy(p, "Index "), i);
		*p++ = '\n';
		std::fwrite(row, 1, (std::size_t)(p - row), out);
	}
}

/* --- hex list (.hex): one RRGGBB a line, # before it or not --------------- */

int
read_hex()
{
	int r;

	while ((r = readline()) > 0) {
		const char *p = skip(text);
		unsigned char rgb[3];

		if (*p == '\0')
			continue;
		if (*p == '#')
			p++;
		if (longer || !hexbytes(p, 6, rgb) || !empty(p + 6))
			return fault("expected a colour as RRGGBB");
		if (!add(rgb, 255))
			return 0;
	}
	return r == 0 && none();
}

void
write_hex(std::FILE *out)
{
	unsigned i;

	for (i = 0; i < pal.n; i++)
		std::fprintf(out, "%02x%02x%02x\n", pal.rgba[i][0],
		             pal.rgba[i][1], pal.rgba[i][2]);
}

/* --- Paint.NET palette (.txt): ; comments, one AARRGGBB a line ------------ */

void
txt_comment(const char *p)
{
	/* the name, as palconv writes it */
	p = after(skip(p + 1), "Palette Name:");
	if (p != NULL)
		setname(pal.title, p, length(p));
}

int
read_txt()
{
	int r;

	while ((r = readline()) > 0) {
		const char *p = skip(text);
		unsigned char argb[4];

		if (*p == ';') {
			txt_comment(p);
			continue;
		}
		if (*p == '\0')
			continue;
		if (longer || !hexbytes(p, 8, argb) || !empty(p + 8))
			return fault("expected a colour as AARRGGBB");
		if (!add(argb + 1, argb[0]))
			return 0;
	}
	return r == 0 && none();
}

void
write_txt(std::FILE *out)
{
	std::size_t n;
	const char *name = title(&n);
	unsigned i;

	std::fprintf(out,
	             ";paint.net Palette File\n;Palette Name: %s\n"
	             ";Colors: %u\n",
	             name, pal.n);
	for (i = 0; i < pal.n; i++)
		std::fprintf(out, "%02X%02X%02X%02X\n", pal.rgba[i][3],
		             pal.rgba[i][0], pal.rgba[i][1], pal.rgba[i][2]);
}
