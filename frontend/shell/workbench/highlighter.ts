// The code highlighter with its languages: the common set, plus the shells and files
// Windows users paste most. Loaded on its own, when the first code block needs it.
import { common, createLowlight } from 'lowlight';
import dockerfile from 'highlight.js/lib/languages/dockerfile';
import dos from 'highlight.js/lib/languages/dos';
import powershell from 'highlight.js/lib/languages/powershell';

export const lowlight = createLowlight({ ...common, powershell, dos, dockerfile });
