// Injected into every document of the program's browsers, in the application's own script world:
// the page's scripts cannot see or change it, while it shares the document with them.
//
// It writes markup the way the marketplace's page markers are written: upper-case tag names and
// end tags, attributes in document order, a value bare when it is simple and in double quotes
// otherwise, data- attributes always quoted, a style value as declarations with upper-case
// property names, void elements without an end tag.
(function () {
    'use strict';
    if (window.dorrik)
        return;

    const voidElements = new Set(['AREA', 'BASE', 'BASEFONT', 'BGSOUND', 'BR', 'COL', 'EMBED',
        'FRAME', 'HR', 'IMG', 'INPUT', 'KEYGEN', 'LINK', 'META', 'PARAM', 'SOURCE', 'TRACK',
        'WBR']);
    const rawTextElements = new Set(['SCRIPT', 'STYLE', 'XMP', 'IFRAME', 'NOEMBED', 'NOFRAMES',
        'PLAINTEXT', 'NOSCRIPT']);
    const needsQuotes = /[ \t\n\f\r"'=<>`]/;

    function escapeText(text) {
        return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/\u00a0/g, '&nbsp;');
    }

    function escapeAttributeValue(value) {
        return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/\u00a0/g, '&nbsp;');
    }

    // "display:none;color : red" -> "DISPLAY: none; COLOR: red"
    function styleDeclarations(value) {
        const declarations = [];
        let current = '';
        let quote = '';
        let depth = 0;
        for (const ch of value) {
            if (quote) {
                current += ch;
                if (ch === quote)
                    quote = '';
                continue;
            }
            if (ch === '"' || ch === "'")
                quote = ch;
            else if (ch === '(')
                ++depth;
            else if (ch === ')' && depth > 0)
                --depth;
            else if (ch === ';' && depth === 0) {
                declarations.push(current);
                current = '';
                continue;
            }
            current += ch;
        }
        declarations.push(current);
        const written = [];
        for (const declaration of declarations) {
            const colon = declaration.indexOf(':');
            if (colon <= 0)
                continue;
            const property = declaration.slice(0, colon).trim();
            if (property)
                written.push(property.toUpperCase() + ': ' + declaration.slice(colon + 1).trim());
        }
        return written.join('; ');
    }

    function attributeMarkup(attribute) {
        const name = attribute.name;
        const value = name === 'style' ? styleDeclarations(attribute.value) : attribute.value;
        const bare = value !== '' && !name.startsWith('data-') && !needsQuotes.test(value);
        const escaped = escapeAttributeValue(value);
        return ' ' + name + '=' + (bare ? escaped : '"' + escaped + '"');
    }

    function serialize(root) {
        const parts = [];
        const walk = (node) => {
            switch (node.nodeType) {
            case Node.ELEMENT_NODE: {
                const tag = node.localName.toUpperCase();
                parts.push('<', tag);
                for (const attribute of node.attributes)
                    parts.push(attributeMarkup(attribute));
                parts.push('>');
                if (voidElements.has(tag))
                    return;
                const children = tag === 'TEMPLATE' && node.content ? node.content.childNodes
                                                                    : node.childNodes;
                for (const child of children)
                    walk(child);
                parts.push('</', tag, '>');
                return;
            }
            case Node.TEXT_NODE: {
                const parent = node.parentNode;
                const raw = parent && parent.nodeType === Node.ELEMENT_NODE &&
                    rawTextElements.has(parent.localName.toUpperCase());
                parts.push(raw ? node.data : escapeText(node.data));
                return;
            }
            case Node.CDATA_SECTION_NODE:
                parts.push('<![CDATA[', node.data, ']]>');
                return;
            case Node.COMMENT_NODE:
                parts.push('<!--', node.data, '-->');
                return;
            case Node.PROCESSING_INSTRUCTION_NODE:
                parts.push('<?', node.target, ' ', node.data, '>');
                return;
            case Node.DOCUMENT_TYPE_NODE:
                parts.push('<!DOCTYPE ', node.name, '>');
                return;
            case Node.DOCUMENT_NODE:
            case Node.DOCUMENT_FRAGMENT_NODE:
                for (const child of node.childNodes)
                    walk(child);
                return;
            }
        };
        walk(root);
        return parts.join('');
    }

    // Elements handed out to the program, by reference texts that are valid in this document only.
    const documentToken = Math.random().toString(36).slice(2) + Date.now().toString(36);
    const elements = [];
    const references = new WeakMap();

    function reference(element) {
        if (!element)
            return '';
        let index = references.get(element);
        if (index === undefined) {
            index = elements.length;
            elements.push(element);
            references.set(element, index);
        }
        return documentToken + ':' + index;
    }

    function element(ref) {
        const separator = ref.lastIndexOf(':');
        if (separator < 0 || ref.slice(0, separator) !== documentToken)
            return null;
        return elements[Number(ref.slice(separator + 1))] || null;
    }

    window.dorrik = {
        serialize: serialize,
        pageText: () => (document.body ? serialize(document.body) : ''),
        // The body of another text of markup in the same form, read as a document of its own
        // (its scripts do not run).
        pageTextOf: (html) => {
            const parsed = new DOMParser().parseFromString(html, 'text/html');
            return parsed.body ? serialize(parsed.body) : '';
        },

        links: () => Array.from(document.links, (link) => ({
            ref: reference(link),
            href: link.href,
            outerText: link.outerText,
            innerText: link.innerText,
        })),

        // The first element whose id or name is the given text, in document order.
        elementByName: (name) => {
            const quoted = CSS.escape(name);
            return reference(document.querySelector('[id="' + quoted + '"],[name="' + quoted + '"]'));
        },
        elementById: (id) => reference(document.getElementById(id)),
        elementsByTagName: (tag) => Array.from(document.getElementsByTagName(tag),
            (found) => ({ref: reference(found), outerHTML: serialize(found)})),

        outerHTML: (ref) => {
            const found = element(ref);
            return found ? serialize(found) : '';
        },
        innerText: (ref) => {
            const found = element(ref);
            return found ? found.innerText : '';
        },
        outerText: (ref) => {
            const found = element(ref);
            return found ? found.outerText : '';
        },
        attribute: (ref, name) => {
            const found = element(ref);
            return found ? (found.getAttribute(name) || '') : '';
        },
        setValue: (ref, value) => {
            const found = element(ref);
            if (found)
                found.value = value;
            return !!found;
        },
        setAttribute: (ref, name, value) => {
            const found = element(ref);
            if (found)
                found.setAttribute(name, value);
            return !!found;
        },
        // Clicks, then reports on the console once the tasks the click queued (a form submitted
        // by script, a timer of the page) have had their turn, so the program knows whether the
        // click started a navigation.
        click: (ref, settleId) => {
            const found = element(ref);
            if (found)
                found.click();
            setTimeout(() => setTimeout(() => console.log('dorrik-settled:' + settleId), 0), 0);
            return !!found;
        },

        selectOptionByValue: (id, value) => {
            const select = document.getElementById(id);
            if (!select || select.localName !== 'select')
                return -1;
            const index = Array.prototype.findIndex.call(select.options, (o) => o.value === value);
            select.selectedIndex = index;
            return index;
        },
    };
})();
