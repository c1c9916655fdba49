-- The tables of the store. Runs inside the store's exclusive transaction.
CREATE TABLE IF NOT EXISTS settings (
    setting_key TEXT UNIQUE ON CONFLICT REPLACE,
    setting_value TEXT
);
CREATE TABLE IF NOT EXISTS surveys (
    _id INTEGER PRIMARY KEY,
    surveyor TEXT,
    subjectName TEXT,
    subjectQDRID TEXT,
    completed INTEGER DEFAULT 0,
    started INTEGER DEFAULT 0,
    created_at INTEGER,
    question_setID INTEGER
);
CREATE TABLE IF NOT EXISTS people (
    _id INTEGER PRIMARY KEY,
    first_name TEXT,
    last_name TEXT,
    age TEXT,
    gender TEXT,
    relationship_length TEXT,
    relationship_type TEXT,
    surveyID INTEGER,
    ethnicity TEXT,
    tattoos TEXT,
    nicknames TEXT,
    position INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS questions (
    _id INTEGER PRIMARY KEY,
    prompt TEXT,
    promptID INTEGER,
    personID INTEGER,
    surveyID INTEGER,
    answers TEXT,
    position INTEGER DEFAULT 0,
    answered INTEGER DEFAULT 0,
    answerType INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS prompts (
    _id INTEGER PRIMARY KEY,
    prompt TEXT,
    position INTEGER DEFAULT 0,
    question_setID INTEGER
);
CREATE TABLE IF NOT EXISTS question_set (
    _id INTEGER PRIMARY KEY,
    surveyName TEXT,
    version NUMERIC,
    surveyPW TEXT
);
CREATE TABLE IF NOT EXISTS custom_headings (
    _id INTEGER PRIMARY KEY,
    question_setID INTEGER,
    headingTitle TEXT,
    responsePrompt TEXT,
    responseType INTEGER DEFAULT 0,
    position INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS peopleResponseHeadings (
    _id INTEGER PRIMARY KEY,
    peopleID INTEGER,
    headingID INTEGER,
    response TEXT
);
INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', '1');
