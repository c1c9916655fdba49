<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>DatabaseStartCheck</name>
    <message>
        <source>Damaged Database</source>
        <translation>Base de datos dañada</translation>
    </message>
    <message>
        <source>The survey database %1 is damaged and cannot be opened (%2).

Quillbay can keep it unchanged under a new name beside it, so that its surveys can still be recovered, and start with a new, empty database. Otherwise Quillbay quits and leaves the file as it is.</source>
        <translation>La base de datos de encuestas %1 está dañada y no se puede abrir (%2).

Quillbay puede guardarla sin cambios con un nombre nuevo junto a ella, para que sus encuestas aún puedan recuperarse, y empezar con una base de datos nueva y vacía. Si no, Quillbay se cierra y deja el archivo tal como está.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Start with a New Database</source>
        <translation>Empezar con una base de datos nueva</translation>
    </message>
    <message>
        <source>Database Not Moved</source>
        <translation>Base de datos no movida</translation>
    </message>
    <message>
        <source>The damaged database %1 could not be moved aside, so Quillbay cannot start. Nothing was changed.</source>
        <translation>La base de datos dañada %1 no se pudo apartar, así que Quillbay no puede iniciarse. No se ha cambiado nada.</translation>
    </message>
    <message>
        <source>Damaged Database Kept</source>
        <translation>Base de datos dañada guardada</translation>
    </message>
    <message>
        <source>The damaged database was kept as %1. Quillbay now starts with a new, empty database.</source>
        <translation>La base de datos dañada se ha guardado como %1. Quillbay empieza ahora con una base de datos nueva y vacía.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Database Unavailable</source>
        <translation>Base de datos no disponible</translation>
    </message>
    <message>
        <source>The survey database %1 cannot be opened now (%2). Another copy of Quillbay may be using it. Nothing was changed.</source>
        <translation>La base de datos de encuestas %1 no se puede abrir ahora (%2). Puede que otra copia de Quillbay la esté usando. No se ha cambiado nada.</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Newer Database</source>
        <translation>Base de datos más reciente</translation>
    </message>
    <message>
        <source>This database was written by a newer version of Quillbay: %1

This version cannot use it. Quillbay quits and leaves the file as it is; start the newer version instead.</source>
        <translation>Esta base de datos la escribió una versión más reciente de Quillbay: %1

Esta versión no puede usarla. Quillbay se cierra y deja el archivo tal como está; inicie la versión más reciente.</translation>
    </message>
    <message>
        <source>Database Not Usable</source>
        <translation>Base de datos no utilizable</translation>
    </message>
    <message>
        <source>The survey database %1 is %2, not a file Quillbay can use. Quillbay quits and leaves it as it is; put the database file itself in its place.</source>
        <translation>La base de datos de encuestas %1 es %2, no un archivo que Quillbay pueda usar. Quillbay se cierra y la deja tal como está; ponga en su lugar el propio archivo de la base de datos.</translation>
    </message>
</context>
<context>
    <name>InstanceCheck</name>
    <message>
        <source>Quillbay Is Already Running</source>
        <translation>Quillbay ya se está ejecutando</translation>
    </message>
    <message>
        <source>Another copy of Quillbay is using the survey data in %1. Two copies at once would each miss what the other stores, so this one quits. Use the copy that is open.</source>
        <translation>Otra copia de Quillbay está usando los datos de encuestas de %1. Dos copias a la vez no verían lo que guarda la otra, así que esta se cierra. Use la copia que está abierta.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
</context>
<context>
    <name>LoginViewController</name>
    <message>
        <source>Quillbay</source>
        <translation>Quillbay</translation>
    </message>
    <message>
        <source>Question set</source>
        <translation>Conjunto de preguntas</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Nombre de usuario</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registrarse</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
<context>
    <name>MainMenuViewController</name>
    <message>
        <source>New Survey</source>
        <translation>Nueva encuesta</translation>
    </message>
    <message>
        <source>Mail All Surveys</source>
        <translation>Enviar todas las encuestas</translation>
    </message>
    <message>
        <source>Export for Analysis...</source>
        <translation>Exportar para análisis...</translation>
    </message>
    <message>
        <source>Send to Study Server</source>
        <translation>Enviar al servidor del estudio</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The question-set address must be an https, http or file address.</source>
        <translation>La dirección del conjunto de preguntas debe ser una dirección https, http o file.</translation>
    </message>
    <message>
        <source>The account-service address must be an https address (http only to this computer).</source>
        <translation>La dirección del servicio de cuentas debe ser una dirección https (http solo hacia este ordenador).</translation>
    </message>
    <message>
        <source>The mail server must be an address such as smtps://mail.example.org or smtp://mail.example.org:587, without a user name or password in it.</source>
        <translation>El servidor de correo debe ser una dirección como smtps://mail.example.org o smtp://mail.example.org:587, sin nombre de usuario ni contraseña.</translation>
    </message>
    <message>
        <source>The sender must be one e-mail address, such as surveyor@example.org.</source>
        <translation>El remitente debe ser una sola dirección de correo electrónico, como surveyor@example.org.</translation>
    </message>
    <message>
        <source>These default recipients are not e-mail addresses: %1</source>
        <translation>Estos destinatarios predeterminados no son direcciones de correo electrónico: %1</translation>
    </message>
    <message>
        <source>%1
Fingerprint: %2</source>
        <translation>%1
Huella: %2</translation>
    </message>
    <message>
        <source>Expires: %1</source>
        <translation>Caduca: %1</translation>
    </message>
</context>
<context>
    <name>Quillbay</name>
    <message>
        <source>No Name</source>
        <translation>Sin nombre</translation>
    </message>
    <message>
        <source>Who does %@ know?</source>
        <translation>¿A quién conoce %@?</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Enter First Name</source>
        <translation>Escriba el nombre</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Apellido</translation>
    </message>
    <message>
        <source>Enter Last Name</source>
        <translation>Escriba el apellido</translation>
    </message>
    <message>
        <source>Gender</source>
        <translation>Género</translation>
    </message>
    <message>
        <source>Enter Gender</source>
        <translation>Escriba el género</translation>
    </message>
    <message>
        <source>Person&apos;s Age</source>
        <translation>Edad de la persona</translation>
    </message>
    <message>
        <source>Enter Age</source>
        <translation>Escriba la edad</translation>
    </message>
    <message>
        <source>Relationship Type</source>
        <translation>Tipo de relación</translation>
    </message>
    <message>
        <source>Enter Relationship Type</source>
        <translation>Escriba el tipo de relación</translation>
    </message>
    <message>
        <source>Relationship Length</source>
        <translation>Duración de la relación</translation>
    </message>
    <message>
        <source>Enter Relationship Length</source>
        <translation>Escriba la duración de la relación</translation>
    </message>
    <message>
        <source>Ethnicity</source>
        <translation>Origen étnico</translation>
    </message>
    <message>
        <source>Enter Ethnicity</source>
        <translation>Escriba el origen étnico</translation>
    </message>
    <message>
        <source>All Known Tattoos</source>
        <translation>Todos los tatuajes conocidos</translation>
    </message>
    <message>
        <source>Enter Tattoos</source>
        <translation>Escriba los tatuajes</translation>
    </message>
    <message>
        <source>Nicknames</source>
        <translation>Apodos</translation>
    </message>
    <message>
        <source>Enter Nicknames</source>
        <translation>Escriba los apodos</translation>
    </message>
    <message>
        <source>GnuPG is not available on this device.</source>
        <translation>GnuPG no está disponible en este dispositivo.</translation>
    </message>
    <message>
        <source>The key folder %1 cannot be used: %2</source>
        <translation>No se puede usar la carpeta de claves %1: %2</translation>
    </message>
    <message>
        <source>GnuPG could not be started: %1</source>
        <translation>No se pudo iniciar GnuPG: %1</translation>
    </message>
    <message>
        <source>The file holds a private key. Give this device only the public half of the study key (gpg --armor --export).</source>
        <translation>El archivo contiene una clave privada. Dé a este dispositivo solo la mitad pública de la clave del estudio (gpg --armor --export).</translation>
    </message>
    <message>
        <source>The key of %1 has been revoked and cannot be used.</source>
        <translation>La clave de %1 ha sido revocada y no se puede usar.</translation>
    </message>
    <message>
        <source>The key of %1 has expired and cannot be used.</source>
        <translation>La clave de %1 ha caducado y no se puede usar.</translation>
    </message>
    <message>
        <source>The key of %1 is disabled or invalid and cannot be used.</source>
        <translation>La clave de %1 está desactivada o no es válida y no se puede usar.</translation>
    </message>
    <message>
        <source>The key of %1 cannot encrypt: it has no usable encryption subkey.</source>
        <translation>La clave de %1 no puede cifrar: no tiene ninguna subclave de cifrado utilizable.</translation>
    </message>
    <message>
        <source>The key file could not be read: %1</source>
        <translation>No se pudo leer el archivo de clave: %1</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read: %2</source>
        <translation>No se puede leer el archivo de clave %1: %2</translation>
    </message>
    <message>
        <source>The file holds no OpenPGP public key.</source>
        <translation>El archivo no contiene ninguna clave pública OpenPGP.</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read.</source>
        <translation>No se puede leer el archivo de clave %1.</translation>
    </message>
    <message>
        <source>The file holds %1 keys; it must hold the study key alone.</source>
        <translation>El archivo contiene %1 claves; debe contener solo la clave del estudio.</translation>
    </message>
    <message>
        <source>The key could not be imported: %1</source>
        <translation>No se pudo importar la clave: %1</translation>
    </message>
    <message>
        <source>GnuPG did not take it.</source>
        <translation>GnuPG no la aceptó.</translation>
    </message>
    <message>
        <source>No study key is set.</source>
        <translation>No hay ninguna clave del estudio configurada.</translation>
    </message>
    <message>
        <source>The study key cannot encrypt: %1</source>
        <translation>La clave del estudio no puede cifrar: %1</translation>
    </message>
    <message>
        <source>The data could not be encrypted: %1</source>
        <translation>No se pudieron cifrar los datos: %1</translation>
    </message>
    <message>
        <source>Quillbay survey CSV data for %1</source>
        <translation>Datos CSV de la encuesta de Quillbay para %1</translation>
    </message>
    <message>
        <source>The attached file contains survey data for %1, taken on %2.</source>
        <translation>El archivo adjunto contiene los datos de la encuesta de %1, realizada el %2.</translation>
    </message>
    <message>
        <source>survey.csv</source>
        <translation>survey.csv</translation>
    </message>
    <message>
        <source>Quillbay survey CSV data</source>
        <translation>Datos CSV de encuestas de Quillbay</translation>
    </message>
    <message>
        <source>Attached are all completed surveys for %1.</source>
        <translation>Se adjuntan todas las encuestas completadas de %1.</translation>
    </message>
    <message>
        <source>New Question Set</source>
        <translation>Nuevo conjunto de preguntas</translation>
    </message>
    <message>
        <source>There is a new question set available (%1 v. %2). Would you like to install it?</source>
        <translation>Hay un nuevo conjunto de preguntas disponible (%1 v. %2). ¿Desea instalarlo?</translation>
    </message>
    <message>
        <source>There is a new question set available (v. %1). Updating will replace your current question set. Do you want to update?</source>
        <translation>Hay un nuevo conjunto de preguntas disponible (v. %1). La actualización reemplazará su conjunto de preguntas actual. ¿Desea actualizar?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>SÍ</translation>
    </message>
    <message>
        <source>Question Set Not Installed</source>
        <translation>Conjunto de preguntas no instalado</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>RegisterViewController</name>
    <message>
        <source>User name</source>
        <translation>Nombre de usuario</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Password again</source>
        <translation>Repita la contraseña</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>Registrarse</translation>
    </message>
</context>
<context>
    <name>SubjectInputViewController</name>
    <message>
        <source>Subject Name</source>
        <translation>Nombre del sujeto</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Subject ID</source>
        <translation>ID del sujeto</translation>
    </message>
    <message>
        <source>Identifier</source>
        <translation>Identificador</translation>
    </message>
</context>
<context>
    <name>SurveyControlsViewController</name>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
</context>
<context>
    <name>quillbay::AnalysisExport</name>
    <message>
        <source>No Completed Surveys</source>
        <translation>No hay encuestas completadas</translation>
    </message>
    <message>
        <source>Only completed surveys are exported for analysis.</source>
        <translation>Solo se exportan para análisis las encuestas completadas.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Export for Analysis</source>
        <translation>Exportar para análisis</translation>
    </message>
    <message>
        <source>Export Here</source>
        <translation>Exportar aquí</translation>
    </message>
    <message>
        <source>Exporting for Analysis...</source>
        <translation>Exportando para análisis...</translation>
    </message>
    <message>
        <source>Exporting %1 of %2...</source>
        <translation>Exportando %1 de %2...</translation>
    </message>
    <message>
        <source>Exported</source>
        <translation>Exportado</translation>
    </message>
    <message>
        <source>Export Failed</source>
        <translation>Error al exportar</translation>
    </message>
    <message>
        <source>The files for analysis could not be written: %1</source>
        <translation>No se pudieron escribir los archivos para análisis: %1</translation>
    </message>
</context>
<context>
    <name>quillbay::BarButtonItem</name>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
</context>
<context>
    <name>quillbay::LoginViewController</name>
    <message>
        <source>Quillbay Login</source>
        <translation>Inicio de sesión en Quillbay</translation>
    </message>
    <message>
        <source>Login Error</source>
        <translation>Error de inicio de sesión</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Logging in...</source>
        <translation>Iniciando sesión...</translation>
    </message>
    <message>
        <source>Both password and username must not be blank. Please try again</source>
        <translation>Ni la contraseña ni el nombre de usuario pueden estar vacíos. Inténtelo de nuevo</translation>
    </message>
    <message>
        <source>Invalid Password</source>
        <translation>Contraseña no válida</translation>
    </message>
    <message>
        <source>Successfully logged in.</source>
        <translation>Sesión iniciada correctamente.</translation>
    </message>
</context>
<context>
    <name>quillbay::MailComposer</name>
    <message>
        <source>%1 (via %2)</source>
        <translation>%1 (a través de %2)</translation>
    </message>
    <message>
        <source>No mail account is set up</source>
        <translation>No hay ninguna cuenta de correo configurada</translation>
    </message>
    <message>
        <source>Invalid Recipients</source>
        <translation>Destinatarios no válidos</translation>
    </message>
    <message>
        <source>Please enter the e-mail address of at least one recipient.</source>
        <translation>Escriba la dirección de correo electrónico de al menos un destinatario.</translation>
    </message>
    <message>
        <source>These are not valid e-mail addresses: %1</source>
        <translation>Estas no son direcciones de correo electrónico válidas: %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Password Required</source>
        <translation>Se necesita la contraseña</translation>
    </message>
    <message>
        <source>Please enter the password of the mail account %1.</source>
        <translation>Escriba la contraseña de la cuenta de correo %1.</translation>
    </message>
    <message>
        <source>Sending...</source>
        <translation>Enviando...</translation>
    </message>
    <message>
        <source>Unable to Save Draft</source>
        <translation>No se puede guardar el borrador</translation>
    </message>
    <message>
        <source>The draft could not be written: %1</source>
        <translation>No se pudo escribir el borrador: %1</translation>
    </message>
</context>
<context>
    <name>quillbay::MailComposerViewController</name>
    <message>
        <source>New Message</source>
        <translation>Mensaje nuevo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Save Draft</source>
        <translation>Guardar borrador</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>De:</translation>
    </message>
    <message>
        <source>name@example.org, ...</source>
        <translation>nombre@example.org, ...</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Para:</translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation>Asunto:</translation>
    </message>
    <message>
        <source>Password of the mail account</source>
        <translation>Contraseña de la cuenta de correo</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Adjuntos</translation>
    </message>
</context>
<context>
    <name>quillbay::MainMenuViewController</name>
    <message>
        <source>Log Out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Main Menu</source>
        <translation>Menú principal</translation>
    </message>
    <message>
        <source>Welcome, %1!</source>
        <translation>¡Bienvenido/a, %1!</translation>
    </message>
    <message>
        <source>Loading Surveys...</source>
        <translation>Cargando encuestas...</translation>
    </message>
    <message>
        <source>Creating Survey...</source>
        <translation>Creando encuesta...</translation>
    </message>
    <message>
        <source>Unable to Create Survey</source>
        <translation>No se puede crear la encuesta</translation>
    </message>
    <message>
        <source>The new survey could not be stored. Please try again.</source>
        <translation>No se pudo guardar la nueva encuesta. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Okay</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Unable to Send Mail</source>
        <translation>No se puede enviar el correo</translation>
    </message>
    <message>
        <source>Please make sure an email account has been set up to send CSV data.</source>
        <translation>Asegúrese de que haya una cuenta de correo configurada para enviar los datos CSV.</translation>
    </message>
    <message>
        <source>Preparing Mail...</source>
        <translation>Preparando el correo...</translation>
    </message>
    <message>
        <source>Unable to Read Surveys</source>
        <translation>No se pueden leer las encuestas</translation>
    </message>
    <message>
        <source>The survey data could not be read from this device&apos;s database, so no mail was prepared. Please try again.</source>
        <translation>No se pudieron leer los datos de las encuestas de la base de datos de este dispositivo, así que no se preparó ningún correo. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Message Sent</source>
        <translation>Mensaje enviado</translation>
    </message>
    <message>
        <source>Your message has been sent.</source>
        <translation>Su mensaje se ha enviado.</translation>
    </message>
    <message>
        <source>Couldn&apos;t Send Message</source>
        <translation>No se pudo enviar el mensaje</translation>
    </message>
    <message>
        <source>Please try again.</source>
        <translation>Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Unable to Encrypt Mail</source>
        <translation>No se puede cifrar el correo</translation>
    </message>
    <message>
        <source>No mail was prepared, so nothing was sent. Please import the study&apos;s current key in Settings.</source>
        <translation>No se preparó ningún correo, así que no se envió nada. Importe la clave actual del estudio en Ajustes.</translation>
    </message>
</context>
<context>
    <name>quillbay::NavigationController</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
<context>
    <name>quillbay::NodeEntryViewController</name>
    <message>
        <source>Done</source>
        <translation>Hecho</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Failed to save: %1 %2</source>
        <translation>No se pudo guardar: %1 %2</translation>
    </message>
    <message>
        <source>(row %1)</source>
        <translation>(fila %1)</translation>
    </message>
    <message>
        <source>Error Saving Responses</source>
        <translation>Error al guardar las respuestas</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Generating Survey...</source>
        <translation>Generando encuesta...</translation>
    </message>
    <message>
        <source>Error Loading Survey</source>
        <translation>Error al cargar la encuesta</translation>
    </message>
    <message>
        <source>The questions of this survey could not be read from the database. Nothing was changed; try again.</source>
        <translation>No se pudieron leer las preguntas de esta encuesta de la base de datos. No se ha cambiado nada; inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>quillbay::PersonDataCustomInputViewController</name>
    <message>
        <source>Enter Social Nodes (%1/%2)</source>
        <translation>Introduzca los nodos sociales (%1/%2)</translation>
    </message>
</context>
<context>
    <name>quillbay::PersonDataInputViewController</name>
    <message>
        <source>Enter Social Nodes (1/3)</source>
        <translation>Introduzca los nodos sociales (1/3)</translation>
    </message>
    <message>
        <source>Enter Social Nodes (2/3)</source>
        <translation>Introduzca los nodos sociales (2/3)</translation>
    </message>
    <message>
        <source>Enter Social Nodes (3/3)</source>
        <translation>Introduzca los nodos sociales (3/3)</translation>
    </message>
</context>
<context>
    <name>quillbay::QuestionSetUpdateCheck</name>
    <message>
        <source>Installing question set...</source>
        <translation>Instalando el conjunto de preguntas...</translation>
    </message>
    <message>
        <source>Installing question set... %1%</source>
        <translation>Instalando el conjunto de preguntas... %1%</translation>
    </message>
    <message>
        <source>Question Set Not Installed</source>
        <translation>Conjunto de preguntas no instalado</translation>
    </message>
    <message>
        <source>The question set could not be stored. It will be offered again at the next login.</source>
        <translation>No se pudo guardar el conjunto de preguntas. Se ofrecerá de nuevo en el próximo inicio de sesión.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>quillbay::RegisterViewController</name>
    <message>
        <source>Register with Quillbay</source>
        <translation>Registrarse en Quillbay</translation>
    </message>
    <message>
        <source>Registering...</source>
        <translation>Registrando...</translation>
    </message>
    <message>
        <source>Register Error</source>
        <translation>Error de registro</translation>
    </message>
    <message>
        <source>All fields must not be blank. Please try again</source>
        <translation>Ningún campo puede estar vacío. Inténtelo de nuevo</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Password Match Error</source>
        <translation>Las contraseñas no coinciden</translation>
    </message>
    <message>
        <source>The passwords you supplied do not match, please try again</source>
        <translation>Las contraseñas que ha escrito no coinciden, inténtelo de nuevo</translation>
    </message>
    <message>
        <source>There was an error registering your account with Orvola. Please try again</source>
        <translation>Se produjo un error al registrar su cuenta en Orvola. Inténtelo de nuevo</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Registration successful. Please log in.</source>
        <translation>Registro completado. Inicie sesión.</translation>
    </message>
</context>
<context>
    <name>quillbay::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Quillbay %1</source>
        <translation>Quillbay %1</translation>
    </message>
    <message>
        <source>No log file is written; the log goes to standard error.</source>
        <translation>No se escribe ningún archivo de registro; el registro va a la salida de error estándar.</translation>
    </message>
    <message>
        <source>Log file: %1</source>
        <translation>Archivo de registro: %1</translation>
    </message>
    <message>
        <source>Question-set address</source>
        <translation>Dirección del conjunto de preguntas</translation>
    </message>
    <message>
        <source>Account-service address</source>
        <translation>Dirección del servicio de cuentas</translation>
    </message>
    <message>
        <source>Mail account for the survey CSV files</source>
        <translation>Cuenta de correo para los archivos CSV de las encuestas</translation>
    </message>
    <message>
        <source>Mail server</source>
        <translation>Servidor de correo</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Nombre de usuario</translation>
    </message>
    <message>
        <source>none: the server takes mail without a login</source>
        <translation>ninguno: el servidor acepta correo sin iniciar sesión</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Remitente</translation>
    </message>
    <message>
        <source>Default recipients</source>
        <translation>Destinatarios predeterminados</translation>
    </message>
    <message>
        <source>The password is asked when a mail is sent, and kept in the system keyring where one is available; it is never written to the settings.</source>
        <translation>La contraseña se pide al enviar un correo y se guarda en el llavero del sistema si hay uno disponible; nunca se escribe en los ajustes.</translation>
    </message>
    <message>
        <source>A mail account needs both its server and its sender.</source>
        <translation>Una cuenta de correo necesita tanto su servidor como su remitente.</translation>
    </message>
    <message>
        <source>The system&apos;s language</source>
        <translation>El idioma del sistema</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>A new language applies from the next start.</source>
        <translation>Un idioma nuevo se aplica a partir del próximo inicio.</translation>
    </message>
    <message>
        <source>Full screen (F11 switches it on and off)</source>
        <translation>Pantalla completa (F11 la activa y la desactiva)</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Ventana</translation>
    </message>
</context>
<context>
    <name>quillbay::StudyKeySection</name>
    <message>
        <source>Import Key File...</source>
        <translation>Importar archivo de clave...</translation>
    </message>
    <message>
        <source>Remove Key</source>
        <translation>Quitar clave</translation>
    </message>
    <message>
        <source>Study key for the mailed files</source>
        <translation>Clave del estudio para los archivos enviados por correo</translation>
    </message>
    <message>
        <source>No study key is set: mailed files are not encrypted.</source>
        <translation>No hay ninguna clave del estudio configurada: los archivos enviados no se cifran.</translation>
    </message>
    <message>
        <source>No mail can be sent until a usable study key is imported.</source>
        <translation>No se puede enviar ningún correo hasta que se importe una clave del estudio utilizable.</translation>
    </message>
    <message>
        <source>Import the Study&apos;s Public Key</source>
        <translation>Importar la clave pública del estudio</translation>
    </message>
    <message>
        <source>OpenPGP keys (*.asc *.gpg *.pgp *.key);;All files (*)</source>
        <translation>Claves OpenPGP (*.asc *.gpg *.pgp *.key);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>Importing the key...</source>
        <translation>Importando la clave...</translation>
    </message>
    <message>
        <source>Study Key Not Imported</source>
        <translation>Clave del estudio no importada</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Remove the Study Key?</source>
        <translation>¿Quitar la clave del estudio?</translation>
    </message>
    <message>
        <source>Mailed files will no longer be encrypted until a study key is imported again.</source>
        <translation>Los archivos enviados dejarán de cifrarse hasta que se vuelva a importar una clave del estudio.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Study Key Not Removed</source>
        <translation>Clave del estudio no quitada</translation>
    </message>
    <message>
        <source>The study key could not be removed.</source>
        <translation>No se pudo quitar la clave del estudio.</translation>
    </message>
</context>
<context>
    <name>quillbay::StudySend</name>
    <message>
        <source>No Study Server</source>
        <translation>Sin servidor del estudio</translation>
    </message>
    <message>
        <source>Set up the study server and enrol this device in Settings first.</source>
        <translation>Configure primero el servidor del estudio e inscriba este dispositivo en Ajustes.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Not Enrolled</source>
        <translation>No inscrito</translation>
    </message>
    <message>
        <source>Enrol this device with the study server in Settings first.</source>
        <translation>Inscriba primero este dispositivo en el servidor del estudio en Ajustes.</translation>
    </message>
    <message>
        <source>Sending to the Study Server...</source>
        <translation>Enviando al servidor del estudio...</translation>
    </message>
    <message>
        <source>Sending %1 of %2...</source>
        <translation>Enviando %1 de %2...</translation>
    </message>
    <message>
        <source>Nothing to Send</source>
        <translation>Nada que enviar</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Enviada</translation>
    </message>
    <message>
        <source>Not Sent</source>
        <translation>No enviado</translation>
    </message>
    <message>
        <source>%1 of %2 surveys were sent. The rest were not: %3</source>
        <translation>Se enviaron %1 de %2 encuestas. El resto no: %3</translation>
    </message>
</context>
<context>
    <name>quillbay::StudyServerSection</name>
    <message>
        <source>Enrol</source>
        <translation>Inscribir</translation>
    </message>
    <message>
        <source>Study server for sending completed surveys</source>
        <translation>Servidor del estudio para enviar las encuestas completadas</translation>
    </message>
    <message>
        <source>https://study.example.org</source>
        <translation>https://estudio.example.org</translation>
    </message>
    <message>
        <source>Enrolment code</source>
        <translation>Código de inscripción</translation>
    </message>
    <message>
        <source>This device is not enrolled with a study server.</source>
        <translation>Este dispositivo no está inscrito en ningún servidor del estudio.</translation>
    </message>
    <message>
        <source>This device is enrolled in the study &quot;%1&quot;.</source>
        <translation>Este dispositivo está inscrito en el estudio &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Not Enrolled</source>
        <translation>No inscrito</translation>
    </message>
    <message>
        <source>Type the enrolment code the study gave you.</source>
        <translation>Escriba el código de inscripción que le dio el estudio.</translation>
    </message>
    <message>
        <source>The study server&apos;s address must start with https:// (plain http only to this computer).</source>
        <translation>La dirección del servidor del estudio debe empezar por https:// (http sin cifrar solo hacia este ordenador).</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Enrolling...</source>
        <translation>Inscribiendo...</translation>
    </message>
</context>
<context>
    <name>quillbay::SubjectInputViewController</name>
    <message>
        <source>New Survey</source>
        <translation>Nueva encuesta</translation>
    </message>
    <message>
        <source>Invalid Data</source>
        <translation>Datos no válidos</translation>
    </message>
    <message>
        <source>Enter a value for both the subject name and identifier.</source>
        <translation>Escriba un valor tanto para el nombre como para el identificador del sujeto.</translation>
    </message>
    <message>
        <source>Okay</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Loading Survey...</source>
        <translation>Cargando encuesta...</translation>
    </message>
    <message>
        <source>Error Loading Survey</source>
        <translation>Error al cargar la encuesta</translation>
    </message>
    <message>
        <source>The people of this survey could not be read from the database. Nothing was changed; try again.</source>
        <translation>No se pudieron leer las personas de esta encuesta de la base de datos. No se ha cambiado nada; inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>quillbay::SurveyTableViewCell</name>
    <message>
        <source>(none)</source>
        <translation>(ninguno)</translation>
    </message>
    <message>
        <source>QDR ID:</source>
        <translation>ID QDR:</translation>
    </message>
    <message>
        <source>Mail this survey</source>
        <translation>Enviar esta encuesta por correo</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Enviada</translation>
    </message>
</context>
<context>
    <name>quillbay::SurveyViewController</name>
    <message>
        <source>All</source>
        <translation>Todos</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
    <message>
        <source>Not Available</source>
        <translation>No disponible</translation>
    </message>
    <message>
        <source>Finish Survey?</source>
        <translation>¿Terminar la encuesta?</translation>
    </message>
    <message>
        <source>Are you ready to mark the survey as completed and log out?</source>
        <translation>¿Está listo/a para marcar la encuesta como completada y cerrar la sesión?</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>Saving Results...</source>
        <translation>Guardando resultados...</translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation>No guardado</translation>
    </message>
    <message>
        <source>The survey could not be saved. Your answers are kept on this screen; please try again.</source>
        <translation>No se pudo guardar la encuesta. Sus respuestas se conservan en esta pantalla; inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Saved!</source>
        <translation>¡Guardado!</translation>
    </message>
    <message>
        <source>Your survey is complete. Thank you for your time!</source>
        <translation>Su encuesta está completa. ¡Gracias por su tiempo!</translation>
    </message>
</context>
</TS>
